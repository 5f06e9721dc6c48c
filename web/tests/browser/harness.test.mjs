import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'

// The shared widgets on a page of their own, built the same way as the real one and served
// under the same policy.
let page
const session = browserSession('harness')

async function freshPage(viewport = { width: 1280, height: 820 }) {
  page = await session.browser.context.newPage()
  await page.setViewportSize(viewport)
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()))
  await page.goto(session.server.url + '/')
  await page.waitForSelector('#opener')
  return errors
}
const focusedId = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent?.trim())

// WebKitGTK on X11 delivers Shift+Tab as key "Unidentified" with code "Tab" (the client window's
// own test records it); the trap goes by the code, in both directions.
test('dialog focus: the Tab trap also takes Tab as the X11 web view reports it', async () => {
  const errors = await freshPage()
  await page.click('#opener')
  await page.waitForSelector('.form-dialog')
  const press = (shiftKey) =>
    page.evaluate((shift) => {
      document.activeElement.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', shiftKey: shift, bubbles: true, cancelable: true }),
      )
    }, shiftKey)
  assert.equal(await focusedId(), 'first')
  await press(true)
  assert.equal(await focusedId(), 'last', 'backward from the first wraps to the last')
  await press(false)
  assert.equal(await focusedId(), 'first', 'forward from the last wraps to the first')
  await page.focus('#opener')
  await press(true)
  assert.equal(await focusedId(), 'last', 'backward from outside enters at the last')
  assert.deepEqual(errors, [])
  await page.close()
})

test('dialog focus: initial field, Tab trap that skips hidden elements, stack and focus return', async () => {
  const errors = await freshPage()
  await page.click('#opener')
  await page.waitForSelector('.form-dialog')
  assert.equal(await focusedId(), 'first')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await focusedId(), 'last')
  await page.keyboard.press('Tab')
  assert.equal(await focusedId(), 'first')
  await page.keyboard.press('Tab')
  assert.equal(await focusedId(), 'ask', 'the hidden field is skipped')
  await page.focus('#opener')
  await page.keyboard.press('Tab')
  assert.equal(await focusedId(), 'first', 'Tab from outside enters the dialog')
  await page.focus('#opener')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await focusedId(), 'last')

  // a confirmation over the dialog takes the keys; one Escape closes only it
  await page.click('#ask')
  await page.waitForSelector('.confirm-dialog')
  assert.equal(await focusedId(), 'Отмена')
  await page.keyboard.press('Tab')
  assert.equal(await focusedId(), 'Подтвердить')
  await page.keyboard.press('Tab')
  assert.equal(await focusedId(), 'Отмена', 'the trap is the confirmation')
  await screenshot(page, 'confirm-over-dialog-ru')
  await page.keyboard.press('Escape')
  await page.waitForSelector('.confirm-dialog', { state: 'detached' })
  assert.equal(await focusedId(), 'ask', 'focus returns inside the dialog')
  assert.equal(await page.textContent('#closed'), '0')

  // typing arms the Escape guard
  await page.focus('#first')
  await page.keyboard.type('1 5')
  assert.equal(await page.inputValue('#first'), '15')
  await page.keyboard.press('Escape')
  assert.equal(await page.textContent('.esc-hint'), 'Изменения не сохранены — нажмите Esc ещё раз, чтобы закрыть')
  await page.keyboard.press('Escape')
  await page.waitForSelector('.form-dialog', { state: 'detached' })
  assert.equal(await page.locator('.esc-hint').count(), 0)
  assert.equal(await page.textContent('#closed'), '1')
  assert.equal(await focusedId(), 'opener')
  assert.deepEqual(errors, [])
  await page.close()
})

test('at 600 px a dialog fills the window, at 601 px it does not', async () => {
  for (const [width, fills] of [[600, true], [601, false]]) {
    await freshPage({ width, height: 700 })
    await page.click('#opener')
    const box = await page.locator('.form-dialog').boundingBox()
    assert.equal(box.width === width && box.height === 700, fills, `width ${width}`)
    await page.close()
  }
})

async function bubbleFor(anchorId) {
  await page.hover('#' + anchorId)
  const tip = page.locator('[role="tooltip"]')
  await tip.waitFor()
  const box = await tip.boundingBox()
  const anchor = await page.locator('#' + anchorId).boundingBox()
  const cls = await tip.getAttribute('class')
  const arrow = (await page.locator('.tip__arrow').count()) ? await page.locator('.tip__arrow').boundingBox() : null
  const overflows = await tip.evaluate((el) => el.scrollWidth > el.clientWidth)
  assert.equal(overflows, false, 'the text fits its bubble')
  return { box, anchor, cls, arrow }
}

test('tooltips stay 8 px inside the window, keep the arrow on the anchor and open above near the bottom', async () => {
  await freshPage()
  const left = await bubbleFor('anchor-left')
  assert.ok(Math.abs(left.box.x - 8) <= 1, `left edge ${left.box.x}`)
  assert.match(left.cls, /tip--tone tip--accent tip--below/)
  assert.ok(left.box.y >= left.anchor.y + left.anchor.height + 7)
  const arrowCentre = left.arrow.x + left.arrow.width / 2
  assert.ok(Math.abs(arrowCentre - (left.anchor.x + left.anchor.width / 2)) <= 2, 'arrow over the anchor centre')
  await screenshot(page, 'tooltip-left-edge')

  const right = await bubbleFor('anchor-right')
  assert.ok(Math.abs(right.box.x + right.box.width - (1280 - 8)) <= 1, `right edge ${right.box.x + right.box.width}`)

  const bottom = await bubbleFor('anchor-bottom')
  assert.match(bottom.cls, /tip--above/)
  assert.ok(bottom.box.y + bottom.box.height <= bottom.anchor.y - 7)

  const mid = await bubbleFor('anchor-mid')
  assert.equal(mid.cls, 'tip')
  assert.equal(mid.arrow, null)
  await page.mouse.move(640, 400)
  await page.locator('[role="tooltip"]').waitFor({ state: 'detached' })

  await page.hover('#anchor-empty')
  await page.waitForTimeout(50)
  assert.equal(await page.locator('[role="tooltip"]').count(), 0, 'empty text shows nothing')
  await page.close()
})
