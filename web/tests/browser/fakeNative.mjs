// The page's side of the native channel, installed before any script of the page runs:
// records every command in window.__ipcCalls and answers from a table; "hold" never answers.
export function fakeNativeScript(replies = {}) {
  return {
    content: `(() => {
      const replies = ${JSON.stringify(replies)};
      window.__ipcCalls = [];
      window.webkit = { messageHandlers: { ipc: { postMessage(text) {
        const msg = JSON.parse(text);
        window.__ipcCalls.push(msg);
        const reply = replies[msg.cmd];
        if (reply === 'hold') return new Promise(() => {});
        return Promise.resolve(JSON.stringify(reply ?? { ok: null }));
      } } } };
    })();`,
  }
}

export async function ipcCalls(page, cmd) {
  const calls = await page.evaluate(() => window.__ipcCalls)
  return cmd ? calls.filter((c) => c.cmd === cmd).map((c) => c.args) : calls
}
