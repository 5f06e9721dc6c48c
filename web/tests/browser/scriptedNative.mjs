// A scripted native side for the real page, installed before any of its scripts run. Each
// command answers from a list of steps taken in turn (the last one repeats):
//   { ok } | { err }        the reply value or the rejection value
//   delay: ms               the reply comes that much later
//   hold: true              no reply until the test calls __native.release(cmd, step)
//   events: [{ event, payload, delay }]   emitted in order before the reply, each after its delay
//   release: { cmd, step }  answers a held call of another command (a scanner's cancel, say)
// A command scripted as { byArgs: [{ when: {arg: value}, ...step }], otherwise: step } answers
// with the first step whose `when` members all equal the call's arguments (absent reads null).
// Calls are kept in window.__ipcCalls; window.__native lets the test emit events, re-script a
// command and release held calls.
export function scriptedNativeScript(script = {}) {
  return {
    content: `(() => {
      const script = ${JSON.stringify(script)};
      const calls = [];
      const held = [];
      let registrations = [];
      let nextId = 1;
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms || 0));
      const dispatch = (event, payload) => {
        for (const r of registrations.filter((x) => x.event === event)) {
          window.__ZORVAN_IPC__?.dispatch(r.handler, { event, id: r.id, payload });
        }
      };
      const text = (step) => JSON.stringify('err' in step ? { err: step.err } : { ok: step.ok ?? null });
      async function run(cmd, step) {
        for (const e of step.events ?? []) {
          await sleep(e.delay);
          dispatch(e.event, e.payload);
        }
        if (step.delay) await sleep(step.delay);
        if (step.release) window.__native.release(step.release.cmd, step.release.step);
        return text(step);
      }
      function next(cmd, args) {
        const steps = script[cmd];
        if (steps === undefined) return { ok: null };
        if (steps && steps.byArgs) {
          const hit = steps.byArgs.find((s) => Object.entries(s.when).every(([k, v]) => (args?.[k] ?? null) === v));
          return hit ?? steps.otherwise ?? { ok: null };
        }
        if (!Array.isArray(steps)) return steps;
        return steps.length > 1 ? steps.shift() : steps[0];
      }
      window.__ipcCalls = calls;
      window.__native = {
        emit: dispatch,
        set(cmd, steps) { script[cmd] = steps; },
        release(cmd, step) {
          for (const h of held.filter((x) => x.cmd === cmd)) {
            held.splice(held.indexOf(h), 1);
            run(cmd, step ?? h.step).then(h.resolve);
          }
        },
        // answers only the oldest n held calls of cmd
        releaseOldest(cmd, n) {
          for (const h of held.filter((x) => x.cmd === cmd).slice(0, n)) {
            held.splice(held.indexOf(h), 1);
            run(cmd, h.step).then(h.resolve);
          }
        },
        heldCount: (cmd) => held.filter((x) => x.cmd === cmd).length,
      };
      window.webkit = { messageHandlers: { ipc: { postMessage(raw) {
        const msg = JSON.parse(raw);
        calls.push(msg);
        if (msg.cmd === 'plugin:event|listen') {
          const id = nextId++;
          registrations.push({ event: msg.args.event, handler: msg.args.handler, id });
          return Promise.resolve(JSON.stringify({ ok: id }));
        }
        if (msg.cmd === 'plugin:event|unlisten') {
          registrations = registrations.filter((r) => r.id !== msg.args.eventId);
          return Promise.resolve(JSON.stringify({ ok: null }));
        }
        const step = next(msg.cmd, msg.args);
        if (step.hold) return new Promise((resolve) => held.push({ cmd: msg.cmd, step: { ...step, hold: false }, resolve }));
        return run(msg.cmd, step);
      } } } };
    })();`,
  }
}

export async function callsOf(page, cmd) {
  const calls = await page.evaluate(() => window.__ipcCalls)
  return calls.filter((c) => c.cmd === cmd).map((c) => c.args)
}

export const LANGS = ['ru', 'en']
export const THEMES = ['dark', 'light']
export const VIEWPORTS = [
  { width: 1280, height: 820 },
  { width: 390, height: 844 },
]

/** Opens the built page with the scripted native side in the given language and theme. */
export async function openScripted(browser, serverUrl, script, { lang = 'ru', theme = 'dark', viewport = VIEWPORTS[0] } = {}) {
  const page = await browser.context.newPage()
  await page.setViewportSize(viewport)
  await page.emulateMedia({ colorScheme: theme, reducedMotion: 'reduce' })
  const problems = []
  page.on('console', (msg) => {
    if (msg.type() === 'error' || /Content Security Policy|Refused/.test(msg.text())) problems.push(msg.text())
  })
  page.on('pageerror', (err) => problems.push(String(err)))
  await page.addInitScript(scriptedNativeScript(script))
  await page.addInitScript(
    ([l, th]) => {
      if (sessionStorage.getItem('seeded')) return
      sessionStorage.setItem('seeded', '1')
      localStorage.clear()
      localStorage.setItem('vokla.locale', l)
      localStorage.setItem('vokla.theme', th)
    },
    [lang, theme],
  )
  await page.goto(serverUrl + '/')
  return { page, problems }
}
