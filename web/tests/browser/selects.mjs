// The chosen option of every select under `root`, whole inside the select: the text's width in
// the select's own font against the room between its paddings (the right one holds the chevron).
// Whether none is cut; with `report`, the cut ones as "label: “text” needs over has".
export function selectsWhole([root, report]) {
  const g = document.createElement('canvas').getContext('2d')
  const cut = []
  for (const s of document.querySelectorAll(`${root} select`)) {
    if (s.getClientRects().length === 0 || s.selectedIndex < 0) continue
    const cs = getComputedStyle(s)
    g.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`
    const text = s.options[s.selectedIndex].text
    const needs = g.measureText(text).width
    const has = s.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)
    if (needs > has + 0.5) cut.push(`${s.closest('label')?.firstChild?.textContent?.trim() ?? s.dataset.field}: “${text}” ${Math.ceil(needs)} over ${Math.floor(has)}`)
  }
  return report ? cut.join('; ') : cut.length === 0
}

// Picks, in every enabled select under `root` in turn, its widest choice in its own font (the one
// most likely cut), puts the select back after, and waits until all of them show their chosen
// text whole; fails naming the cut ones.
export async function assertEveryChoiceWhole(page, root, where) {
  const selects = page.locator(`${root} select:enabled`)
  for (let s = 0; s < (await selects.count()); s++) {
    const select = selects.nth(s)
    const [was, widest] = await select.evaluate((e) => {
      const g = document.createElement('canvas').getContext('2d')
      const cs = getComputedStyle(e)
      g.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`
      let best = 0
      for (let i = 1; i < e.options.length; i++) {
        if (g.measureText(e.options[i].text).width > g.measureText(e.options[best].text).width) best = i
      }
      return [e.selectedIndex, best]
    })
    await select.selectOption({ index: widest })
    await page
      .waitForFunction(selectsWhole, [root, false], { timeout: 5000 })
      .catch(async () => {
        throw new Error(`${where}, select ${s} at its widest choice: ${await page.evaluate(selectsWhole, [root, true])}`)
      })
    await select.selectOption({ index: was })
  }
}
