#pragma once
// How a driver that posts to the page's channel itself reads a long answer, as the page's
// transport does (web/src/bridge/transport.ts): a reply {"large":"<key>"} is taken by its key from
// the page extension's window.__zorvanTakeAnswer, or, where the page has none, fetched once from
// the page's own origin. A string literal to put into such a driver's script: it defines
// `long`, an async function from the reply's text to the answer's whole text (a failed fetch
// throws).
#define ZORVAN_LONG_ANSWER_SCRIPT \
    R"js(const long = async t => { const m = t.length <= 64 ? /^\{"large":"([0-9a-f]{32})"\}$/.exec(t) : null; if (!m) return t; const taken = globalThis.__zorvanTakeAnswer?.(m[1]); if (typeof taken === 'string') return taken; const r = await fetch('/__answer/' + m[1], { cache: 'no-store' }); if (!r.ok) throw new Error('long answer: ' + r.status); return r.text(); };)js"
