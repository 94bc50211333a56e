#!/usr/bin/env node
// Lists action records as an independent reader (the avm1-parser package)
// reads them: one line per action up to and including End,
//
//   <byte offset> <action code> <action name> [<field>=<value> ...]
//
// pushed values as Type:value, one field per value in order. A file that
// the reader cannot parse ends the listing with "error <message>" and exit
// status 1.
//
//   node tests/player/avm1list.mjs ACTIONS.bin
import fs from 'node:fs';

import { Avm1Parser } from 'avm1-parser';
import { ActionType } from 'avm1-types/action-type';
import { PushValueType } from 'avm1-types/push-value-type';

function text(v) {
  if (typeof v === 'bigint') return v.toString();
  if (typeof v === 'number' && Object.is(v, -0)) return '-0';
  return JSON.stringify(v);
}

const bytes = new Uint8Array(fs.readFileSync(process.argv[2]));
const parser = new Avm1Parser(bytes);
let status = 0;
for (;;) {
  const at = parser.getBytePos();
  let action;
  try {
    action = parser.readNext();
  } catch (e) {
    process.stdout.write(`error ${e.message}\n`);
    status = 1;
    break;
  }
  const fields = [];
  for (const [key, value] of Object.entries(action)) {
    if (key === 'action') continue;
    if (key === 'values') {
      for (const pushed of value) {
        fields.push(`${PushValueType[pushed.type]}:${'value' in pushed ? text(pushed.value) : ''}`);
      }
    } else {
      fields.push(`${key}=${text(value)}`);
    }
  }
  const name = ActionType[action.action] ?? '?';
  process.stdout.write(`${at} ${action.action} ${name}${fields.length ? ' ' + fields.join(' ') : ''}\n`);
  if (action.action === ActionType.End) break;
}
process.exitCode = status;
