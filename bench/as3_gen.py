#!/usr/bin/python3
"""Writes a large ActionScript 3 program: many classes with fields, a
constructor and methods of loops, string and array work, switch and
exceptions, and a main class that uses every one of them. The same program
in haxe, of the same size and shape, for comparison.

    as3_gen.py [--classes N] [--lang as3|haxe] > program

For as3 the output is a tessel script (one .action of version 10); for haxe
it is Main.hx. 39 classes give about 2,600 lines of ActionScript 3.
"""

import argparse

AS3_CLASS = """class Item{i} {{
    private var name:String;
    private var values:Array;
    private var total:int;
    public function Item{i}(n:String) {{
        name = n;
        values = [];
        total = 0;
    }}
    public function fill(count:int):void {{
        for (var k:int = 0; k < count; k++) {{
            values.push(k * {m});
            total += k;
        }}
    }}
    public function describe():String {{
        var out:String = name + ":";
        for each (var v:int in values) {{
            if (v % 2 == 0)
                out += v + ",";
            else
                out += "-";
        }}
        return out;
    }}
    public function search(target:int):int {{
        var i:int = 0;
        while (i < values.length) {{
            if (values[i] == target)
                return i;
            i++;
        }}
        return -1;
    }}
    public function classify(k:int):String {{
        switch (k % 4) {{
            case 0:
                return "zero";
            case 1:
                return "one";
            case 2:
                return "two";
            default:
                return "many";
        }}
    }}
    public function safeDivide(a:int, b:int):Number {{
        try {{
            if (b == 0)
                throw new Error("division by zero");
            return a / b;
        }} catch (e:Error) {{
            return -1;
        }} finally {{
            total++;
        }}
        return 0;
    }}
    public function joined():String {{
        return values.join("|").toUpperCase() + name.substr(0, 3);
    }}
}}
"""

AS3_USE = """            var item{i}:Item{i} = new Item{i}("item{i}");
            item{i}.fill({count});
            sum += item{i}.describe().length + item{i}.search({target});
            sum += item{i}.classify({i}).length + item{i}.safeDivide({i}, {i} % 3);
            sum += item{i}.joined().length;
"""

HAXE_CLASS = """class Item{i} {{
    var name:String;
    var values:Array<Int>;
    var total:Int;
    public function new(n:String) {{
        name = n;
        values = [];
        total = 0;
    }}
    public function fill(count:Int):Void {{
        for (k in 0...count) {{
            values.push(k * {m});
            total += k;
        }}
    }}
    public function describe():String {{
        var out = name + ":";
        for (v in values) {{
            if (v % 2 == 0)
                out += v + ",";
            else
                out += "-";
        }}
        return out;
    }}
    public function search(target:Int):Int {{
        var i = 0;
        while (i < values.length) {{
            if (values[i] == target)
                return i;
            i++;
        }}
        return -1;
    }}
    public function classify(k:Int):String {{
        switch (k % 4) {{
            case 0:
                return "zero";
            case 1:
                return "one";
            case 2:
                return "two";
            default:
                return "many";
        }}
    }}
    public function safeDivide(a:Int, b:Int):Float {{
        try {{
            if (b == 0)
                throw new flash.errors.Error("division by zero");
            total++;
            return a / b;
        }} catch (e:flash.errors.Error) {{
            total++;
            return -1;
        }}
        return 0;
    }}
    public function joined():String {{
        return values.join("|").toUpperCase() + name.substr(0, 3);
    }}
}}
"""

HAXE_USE = """        var item{i} = new Item{i}("item{i}");
        item{i}.fill({count});
        sum += item{i}.describe().length + item{i}.search({target});
        sum += item{i}.classify({i}).length + item{i}.safeDivide({i}, {i} % 3);
        sum += item{i}.joined().length;
"""


def values(i):
    return {"i": i, "m": i % 7 + 1, "count": 5 + i % 11, "target": (i % 5) * (i % 7 + 1)}


def as3(classes):
    out = [".flash bbox=100x100 version=10", ".action:", "package {",
           "    import flash.display.MovieClip;", "    public class Main extends MovieClip {",
           "        public function Main() {", "            var sum:Number = 0;"]
    out += [AS3_USE.format(**values(i)).rstrip("\n") for i in range(classes)]
    out += ["            trace(sum);", "        }", "    }", "}"]
    out += [AS3_CLASS.format(**values(i)).rstrip("\n") for i in range(classes)]
    out += [".end", ".end"]
    return out


def haxe(classes):
    out = ["import flash.Lib;", "", "class Main extends flash.display.MovieClip {", "    public function new() {",
           "        super();", "        var sum:Float = 0;"]
    out += [HAXE_USE.format(**values(i)).rstrip("\n") for i in range(classes)]
    out += ["        Lib.trace(sum);", "    }", "    static function main() {", "        new Main();", "    }",
            "}"]
    out += [HAXE_CLASS.format(**values(i)).rstrip("\n") for i in range(classes)]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--classes", type=int, default=39)
    ap.add_argument("--lang", choices=["as3", "haxe"], default="as3")
    args = ap.parse_args()
    lines = as3(args.classes) if args.lang == "as3" else haxe(args.classes)
    print("\n".join(lines))


main()
