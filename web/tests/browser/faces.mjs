// Which face paints each text of a page, as the browser itself reports it: the DevTools protocol
// names the platform fonts whose glyphs drew a node's text. A text drawn partly in a face other
// than the one its own font list gives it was painted in a fallback face, because that face has
// no glyph for some character; a character that no face has is drawn as the missing-glyph box.

import { painted } from './chromium.mjs'

// Marks every shown element with text of its own, and one probe per font in use: a span of plain
// letters in that font, whose face is the face the font list gives.
function markTexts(root) {
  const key = (cs) => [cs.fontStyle, cs.fontWeight, cs.fontStretch, cs.fontSize, cs.fontFamily].join('|')
  const owners = []
  for (const el of document.querySelectorAll(`${root}, ${root} *`)) {
    if (el.closest('[data-face-probes]')) continue
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.data.trim()).map((n) => n.data).join('')
    if (!own || el.getClientRects().length === 0) continue
    owners.push({ el, text: own, font: key(getComputedStyle(el)) })
  }
  const box = document.createElement('div')
  box.setAttribute('data-face-probes', '')
  box.style.cssText = 'position:fixed;left:0;top:0;opacity:0;pointer-events:none'
  const fonts = [...new Set(owners.map((o) => o.font))]
  for (const font of fonts) {
    const [style, weight, stretch, size, family] = font.split('|')
    const span = document.createElement('span')
    span.style.cssText = `font-style:${style};font-weight:${weight};font-stretch:${stretch};font-size:${size};font-family:${family}`
    span.textContent = 'Rg'
    box.append(span)
  }
  document.body.append(box)
  owners.forEach((o, i) => o.el.setAttribute('data-face-owner', String(i)))

  // A character no face has draws the same box as a code point that is assigned to nothing.
  const missing = []
  const canvas = document.createElement('canvas')
  canvas.width = canvas.height = 24
  const g = canvas.getContext('2d', { willReadFrequently: true })
  const draw = (font, ch) => {
    g.clearRect(0, 0, 24, 24)
    g.font = font
    g.fillText(ch, 2, 18)
    return g.getImageData(0, 0, 24, 24).data
  }
  const same = (a, b) => {
    for (let i = 3; i < a.length; i += 4) if (a[i] !== b[i]) return false
    return true
  }
  const boxes = new Map()
  const seen = new Set()
  for (const o of owners) {
    const [style, weight, , , family] = o.font.split('|')
    const font = `${style} ${weight} 16px ${family}`
    if (!boxes.has(font)) boxes.set(font, draw(font, '\u0378'))
    for (const ch of o.text) {
      if (/\s/.test(ch) || seen.has(font + ch)) continue
      seen.add(font + ch)
      if (same(draw(font, ch), boxes.get(font))) missing.push({ text: o.text.trim(), char: ch })
    }
  }
  return { owners: owners.map((o) => ({ text: o.text.trim(), font: fonts.indexOf(o.font) })), missing }
}

function unmark() {
  document.querySelector('[data-face-probes]')?.remove()
  for (const el of document.querySelectorAll('[data-face-owner]')) el.removeAttribute('data-face-owner')
}

/**
 * The texts under `root` (a selector) that are not painted whole in their own face: each with
 * the faces that drew it, or the character that no face has. Empty when every glyph comes from
 * the face its element's font list gives.
 */
export async function strayFaces(page, root = 'body') {
  // A live page may re-render between the marking and the questions (a price tick replaces its
  // row, a state change its screen); a pass that lost its probes or most of its texts is made
  // again from a fresh marking once the page has painted.
  let why = ''
  for (let pass = 0; pass < 6; pass++) {
    const seen = await facesPass(page, root)
    if (seen.stray) return seen.stray
    why = seen.retry
    await painted(page)
  }
  throw new Error(`the faces could not be read: ${why}`)
}

async function facesPass(page, root) {
  const { owners, missing } = await page.evaluate(markTexts, root)
  // the marks are laid out and painted before the protocol is asked about them
  await painted(page)
  const cdp = await page.context().newCDPSession(page)
  try {
    await cdp.send('DOM.enable')
    await cdp.send('CSS.enable')
    const { root: doc } = await cdp.send('DOM.getDocument', { depth: -1, pierce: false })
    // the text nodes of every marked element and the probes, from the protocol's own tree
    const probes = []
    const textsOf = new Map()
    const walk = (node, inProbes) => {
      const attrs = node.attributes ?? []
      const at = (name) => (attrs.indexOf(name) >= 0 ? attrs[attrs.indexOf(name) + 1] : null)
      const probing = inProbes || at('data-face-probes') !== null
      if (probing && node.nodeName === 'SPAN') probes.push(node.nodeId)
      const owner = at('data-face-owner')
      if (owner !== null) {
        textsOf.set(Number(owner), (node.children ?? []).filter((c) => c.nodeType === 3 && c.nodeValue.trim()).map((c) => c.nodeId))
      }
      for (const child of node.children ?? []) walk(child, probing)
      if (node.contentDocument) walk(node.contentDocument, probing)
    }
    walk(doc, false)
    // A node the page replaced since the snapshot has no faces left to tell, and is passed over;
    // any other refusal of the protocol is a fault of the check and fails it.
    let gone = 0
    const facesOf = async (nodeId) => {
      try {
        return (await cdp.send('CSS.getPlatformFontsForNode', { nodeId })).fonts.map((f) => f.postScriptName || f.familyName)
      } catch (e) {
        if (!/could not find node|no node with given id|detached/i.test(String(e?.message))) throw e
        gone += 1
        return null
      }
    }
    const own = await Promise.all(probes.map(async (id) => await facesOf(id)))
    if (own.length !== new Set(owners.map((o) => o.font)).size || own.some((f) => !f?.length)) {
      return { retry: `${own.filter((f) => f?.length).length} of the ${own.length} face probes told their face` }
    }
    const byOwner = new Map()
    await Promise.all([...textsOf].map(async ([index, ids]) => byOwner.set(index, (await Promise.all(ids.map(facesOf))).filter(Boolean).flat())))
    const asked = [...textsOf.values()].reduce((n, ids) => n + ids.length, 0)
    if (gone * 2 > asked) return { retry: `${gone} of ${asked} texts were replaced while their faces were read` }
    const stray = []
    owners.forEach((o, i) => {
      const face = own[o.font][0]
      const drawn = byOwner.get(i) ?? []
      const others = drawn.filter((f) => f !== face)
      if (others.length) stray.push({ text: o.text, face, fallback: others })
    })
    for (const m of missing) stray.push({ text: m.text, missing: m.char })
    return { stray }
  } finally {
    await cdp.detach()
    await page.evaluate(unmark)
  }
}

/**
 * The family names of the faces that painted the text of each element matching `selector`, in
 * document order: one list of names per element.
 */
export async function paintedFamilies(page, selector) {
  await painted(page)
  const cdp = await page.context().newCDPSession(page)
  try {
    await cdp.send('DOM.enable')
    await cdp.send('CSS.enable')
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: false })
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector })
    return await Promise.all(nodeIds.map(async (nodeId) => (await cdp.send('CSS.getPlatformFontsForNode', { nodeId })).fonts.map((f) => f.familyName)))
  } finally {
    await cdp.detach()
  }
}
