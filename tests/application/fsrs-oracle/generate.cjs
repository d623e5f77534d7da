// Feeds seeded random review histories to the reference scheduler and writes, per review, the card before, the
// time and rating, and the card the reference makes of them, one JSON array a line.
// usage: node generate.cjs <node_modules folder> <output file> [reviews per configuration]
'use strict';
const path = require('path');
const fs = require('fs');
const { fsrs, createEmptyCard, State } = require(path.join(process.argv[2], 'ts-fsrs'));

const out = fs.openSync(process.argv[3], 'w');
const perConfig = Number(process.argv[4] || 32000);

// mulberry32: the same histories on every run.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const minute = 60 * 1000;
const day = 24 * 60 * minute;

function plain(card) {
  return [card.due.getTime(), card.stability, card.difficulty, card.state, card.learning_steps, card.reps,
    card.lapses, card.last_review ? card.last_review.getTime() : null];
}

const configs = [
  { fuzz: false, shortTerm: true },
  { fuzz: true, shortTerm: true },
  { fuzz: false, shortTerm: false },
  { fuzz: true, shortTerm: false },
];
let lines = [];
configs.forEach((config, index) => {
  const scheduler = fsrs({ enable_fuzz: config.fuzz, enable_short_term: config.shortTerm });
  // The other step setting's scheduler now and then moves a card on, so that every state meets every scheduler.
  const other = fsrs({ enable_fuzz: config.fuzz, enable_short_term: !config.shortTerm });
  const rnd = random(1000 + index);
  let written = 0;
  while (written < perConfig) {
    // Any millisecond within 2001–2035.
    let now = 978307200000 + Math.floor(rnd() * 35 * 365 * day);
    let card = createEmptyCard(new Date(now));
    const length = 1 + Math.floor(rnd() * 40);
    for (let i = 0; i < length && written < perConfig; ++i) {
      const due = card.due.getTime();
      const last = card.last_review ? card.last_review.getTime() : now;
      const kind = rnd();
      let when;
      if (kind < 0.15) when = last + Math.floor(rnd() * 30 * minute);  // again on the same day
      else if (kind < 0.35) when = last + Math.floor(rnd() * Math.max(due - last, 1));  // early
      else if (kind < 0.7) when = due + Math.floor(rnd() * day);  // when due
      else when = due + Math.floor(rnd() * rnd() * 3 * Math.max(due - last, day));  // late
      now = Math.max(when, last);
      const r = rnd();
      const rating = r < 0.15 ? 1 : r < 0.3 ? 2 : r < 0.85 ? 3 : 4;
      const after = scheduler.next(card, new Date(now), rating).card;
      lines.push(JSON.stringify([index, ...plain(card), now, rating, ...plain(after)]));
      ++written;
      card = rnd() < 0.12 ? other.next(card, new Date(now), rating).card : after;
      if (lines.length >= 4096) {
        fs.writeSync(out, lines.join('\n') + '\n');
        lines = [];
      }
    }
  }
});
if (lines.length) fs.writeSync(out, lines.join('\n') + '\n');
fs.closeSync(out);
