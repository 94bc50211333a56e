// shared helpers
function greet(who) {
  return "Grüße, " + who + " — " + who.length + " Zeichen";
}
