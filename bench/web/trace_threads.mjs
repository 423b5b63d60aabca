// Where a Chromium trace's time went, by process and thread: node bench/web/trace_threads.mjs TRACE [--top N]
//
// TRACE is a trace file (bench/web/tapping.mjs --trace writes one of a tapping round). For each thread
// that was busy: its busy time (the union of its outermost complete events, so nested ones are not
// counted twice) as a share of the traced wall time, and its N (8) costliest kinds of event by their
// own time (each event's time less that of the events nested in it), with how many there were and
// their median length. Reads the whole file: fine for a round of ten seconds.
import fs from 'node:fs';

const args = process.argv.slice(2);
const topIndex = args.indexOf('--top');
const top = topIndex >= 0 ? Number(args.splice(topIndex, 2)[1]) : 8;
const [file] = args;
if (!file) {
  console.error('usage: node bench/web/trace_threads.mjs TRACE [--top N]');
  process.exit(2);
}
const parsed = JSON.parse(fs.readFileSync(file, 'utf8'));
const events = Array.isArray(parsed) ? parsed : parsed.traceEvents;

const names = new Map();  // "pid/tid" -> thread name; pid -> process name
const threads = new Map();  // "pid/tid" -> [{ ts, end, name }]
let first = Infinity, last = -Infinity;
const open = new Map();  // "pid/tid" -> stack of B events
for (const e of events) {
  const key = `${e.pid}/${e.tid}`;
  if (e.ph === 'M') {
    if (e.name === 'thread_name') names.set(key, e.args.name);
    if (e.name === 'process_name') names.set(String(e.pid), e.args.name);
    continue;
  }
  if (typeof e.ts !== 'number') continue;
  let span = null;
  if (e.ph === 'X' && typeof e.dur === 'number') span = { ts: e.ts, end: e.ts + e.dur, name: e.name };
  else if (e.ph === 'B') {
    if (!open.has(key)) open.set(key, []);
    open.get(key).push(e);
  } else if (e.ph === 'E') {
    const b = open.get(key)?.pop();
    if (b) span = { ts: b.ts, end: e.ts, name: b.name };
  }
  if (!span) continue;
  first = Math.min(first, span.ts);
  last = Math.max(last, span.end);
  if (!threads.has(key)) threads.set(key, []);
  threads.get(key).push(span);
}
const wall = (last - first) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
console.log(`traced ${wall.toFixed(2)} s`);

const rows = [];
for (const [key, spans] of threads) {
  spans.sort((a, b) => a.ts - b.ts || b.end - a.end);
  // Own time: each span's length less its children's (spans nest on one thread).
  const stack = [];
  let busy = 0;
  const kinds = new Map();
  const close = (s) => {
    const own = s.end - s.ts - s.children;
    const k = kinds.get(s.name) || { own: 0, lengths: [] };
    k.own += Math.max(0, own);
    k.lengths.push(s.end - s.ts);
    kinds.set(s.name, k);
  };
  for (const s of spans) {
    while (stack.length && stack[stack.length - 1].end <= s.ts) close(stack.pop());
    const span = { ...s, children: 0 };
    if (stack.length) {
      const parent = stack[stack.length - 1];
      span.end = Math.min(span.end, parent.end);
      parent.children += span.end - span.ts;
    } else {
      busy += span.end - span.ts;
    }
    stack.push(span);
  }
  while (stack.length) close(stack.pop());
  const [pid] = key.split('/');
  rows.push({ key, name: `${names.get(pid) || pid} / ${names.get(key) || key}`, busy, kinds });
}
rows.sort((a, b) => b.busy - a.busy);
for (const row of rows) {
  const share = (100 * row.busy) / 1e6 / wall;
  if (share < 0.2) continue;
  console.log(`\n${row.name}: busy ${(row.busy / 1000).toFixed(0)} ms, ${share.toFixed(1)}% of the wall time`);
  [...row.kinds].sort((a, b) => b[1].own - a[1].own).slice(0, top).forEach(([name, k]) => {
    console.log(`  ${(k.own / 1000).toFixed(1).padStart(8)} ms own  ${String(k.lengths.length).padStart(6)} x ` +
                `median ${(median(k.lengths) / 1000).toFixed(2)} ms  ${name}`);
  });
}
