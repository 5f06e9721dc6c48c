import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, painted, screenshot } from './chromium.mjs'
import { scriptedNativeScript } from './scriptedNative.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// Date fields in a browser whose own language is American English: what they show and how they
// are typed and picked follow the interface language alone.
const app = browserSession(undefined, { locale: 'en-US', timezoneId: 'America/New_York' })
const report = browserSession('report-page', { locale: 'en-US', timezoneId: 'America/New_York' })
// A browser of its own whose clock the table of dates below sets: a browser's clock is one for all
// its pages.
const clocked = browserSession(undefined, { locale: 'en-US', timezoneId: 'America/New_York' })

const RU_DAY = /^\d{2}\.\d{2}\.\d{4}$/
const EN_DAY = /^\d{2} [A-Z][a-z]{2,3} \d{4}$/

async function newPage(session, { lang, theme, width = 1280, height = 820 }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      for (const k of ['zorvan.sweep.form', 'zorvan.sweep.tier', 'zorvan.sweep.calc.form']) localStorage.removeItem(k)
    },
    [theme, lang],
  )
  return { page, errors }
}

async function openSweepForm(opts, session = app) {
  const { page, errors } = await newPage(session, opts)
  await page.addInitScript(scriptedNativeScript(sweepReplies({})))
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.click('[data-tab-id="sweep"]')
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=zorvan]')
  await page.waitForSelector('[data-role=sweep-form] [data-role=from-day]')
  // settled: the first count has come and the page has painted it
  await page.waitForFunction(() => document.querySelector('[data-role=sweep-form] [data-role=summary] b')?.textContent.trim() !== '0')
  await painted(page)
  return { page, errors }
}

const value = (page, sel) => page.$eval(sel, (el) => el.value)
// the day the page itself takes for today, by its own clock
const todayUtc = (page) => page.evaluate(() => new Date().toISOString().slice(0, 10))

/** Typing, stepping and picking days in the sweep form; `shot` names the pictures, when taken. */
async function checkSweepDays(page, lang, shot) {
  {
    {
      const from = '[data-role=sweep-form] [data-role=from-day]'
      const to = '[data-role=sweep-form] [data-role=to-day]'
      assert.equal(await page.locator('[data-role=sweep-form] input[type=date]').count(), 0, 'no native date input')
      assert.match(await value(page, from), lang === 'ru' ? RU_DAY : EN_DAY)
      assert.match(await value(page, to), lang === 'ru' ? RU_DAY : EN_DAY)

      // A typed day is taken when the field is left, and shown in the language's own form.
      await page.fill(from, lang === 'ru' ? '3.2.2026' : '3 feb 2026')
      await page.press(from, 'Tab')
      await page.waitForFunction(([sel, want]) => document.querySelector(sel).value === want, [from, lang === 'ru' ? '03.02.2026' : '03 Feb 2026'])
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.role), 'to-day', 'Tab goes on to the next field')

      // The arrows step the part under the caret.
      await page.focus(from)
      await page.$eval(from, (el) => el.setSelectionRange(0, 0))
      await page.keyboard.press('ArrowUp')
      await page.waitForFunction(([sel, want]) => document.querySelector(sel).value === want, [from, lang === 'ru' ? '04.02.2026' : '04 Feb 2026'])

      // The calendar of the To field: Monday first, the language's month names, nothing after today.
      await page.focus(to)
      await page.keyboard.press('Alt+ArrowDown')
      const cal = '[data-role=sweep-form] [data-role=date-calendar]'
      await page.waitForSelector(cal)
      const heads = await page.$$eval(`${cal} th`, (els) => els.map((e) => e.textContent.trim()))
      assert.deepEqual(heads, lang === 'ru' ? ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'] : ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'])
      const today = await todayUtc(page)
      const [y, m] = today.split('-').map(Number)
      const monthsRu = ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август', 'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь']
      const monthsEn = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December']
      assert.equal((await page.textContent(`${cal} [data-role=date-title]`)).trim(), `${(lang === 'ru' ? monthsRu : monthsEn)[m - 1]} ${y}`)
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.day), today, 'the focus is on the chosen day')
      const later = await page.$$eval(`${cal} [data-day]`, (els, today) => els.filter((e) => e.dataset.day > today).map((e) => e.getAttribute('aria-disabled')), today)
      assert.ok(later.every((d) => d === 'true'), 'days after today cannot be picked')
      if (shot) await screenshot(page, `date-calendar-${shot}`)

      // A day picked by keyboard; Escape closes the calendar and leaves the dialog open.
      await page.keyboard.press('ArrowLeft')
      await page.keyboard.press('Enter')
      await page.waitForSelector(cal, { state: 'detached' })
      await page.focus(to)
      await page.keyboard.press('Alt+ArrowDown')
      await page.waitForSelector(cal)
      await page.keyboard.press('Escape')
      await page.waitForSelector(cal, { state: 'detached' })
      assert.equal(await page.locator('[data-role=sweep-form]').count(), 1, 'Escape closed the calendar only')
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.role), 'to-day')

      // The From calendar offers nothing after the To day.
      await page.click(`${from} ~ [data-role=date-open]`)
      await page.waitForSelector(cal)
      const toDay = await page.$eval(`${cal} [tabindex="0"]`, (el) => el.dataset.day)
      assert.equal(await page.getAttribute(`${cal} [data-day="${toDay}"]`, 'aria-disabled'), null)
      await page.keyboard.press('Escape')
      await page.waitForSelector(cal, { state: 'detached' })
    }
  }
}

test('the sweep form writes, reads and picks days in the interface language, with its bounds', async () => {
  for (const lang of ['ru', 'en']) {
    for (const theme of ['dark', 'light']) {
      const { page, errors } = await openSweepForm({ lang, theme })
      await checkSweepDays(page, lang, `${lang}-${theme}`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

/**
 * Opens each calendar of the form in a small window: it stays inside it, whatever its month.
 * Answers the first and last day the To calendar shows.
 */
async function checkSmallWindowCalendars(page, lang, shot) {
  const cal = '[data-role=date-calendar]'
  let shown = null
  for (const field of ['from-day', 'to-day']) {
    await page.click(`[data-role=sweep-form] [data-role=${field}] ~ [data-role=date-open]`)
    await page.waitForSelector(cal)
    const box = await page.$eval(cal, (el) => {
      const r = el.getBoundingClientRect()
      const days = [...el.querySelectorAll('[data-day]')].map((d) => d.dataset.day)
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, shown: [days[0], days.at(-1)] }
    })
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= 720 && box.bottom <= 560, `${field}: the calendar stays in the window: ${JSON.stringify(box)}`)
    if (shot && field === 'to-day') await screenshot(page, `date-calendar-720x560-${shot}`)
    shown = box.shown
    await page.keyboard.press('Escape')
    await page.waitForSelector(cal, { state: 'detached' })
  }
  return shown
}

// A month that starts on a Monday, one that spans six weeks, the year's last day, and the new year
// in UTC while the browser's own zone is still in the old one.
// With each, the language of the page and the first and last day the To calendar shows.
const CLOCKS = [
  ['2026-06-01T10:00:00Z', 'ru', ['2026-06-01', '2026-07-12']],
  ['2026-08-20T15:00:00Z', 'en', ['2026-07-27', '2026-09-06']],
  ['2026-12-31T23:30:00Z', 'ru', ['2026-11-30', '2027-01-10']],
  ['2027-01-01T01:30:00Z', 'en', ['2026-12-28', '2027-02-07']],
]

test('the date fields hold on any day of the browser clock', async () => {
  let installed = false
  for (const [time, lang, shown] of CLOCKS) {
    if (installed) await clocked.browser.context.clock.setSystemTime(time)
    else await clocked.browser.context.clock.install({ time })
    installed = true
    const { page, errors } = await openSweepForm({ lang, theme: 'dark', width: 720, height: 560 }, clocked)
    assert.equal(await todayUtc(page), time.slice(0, 10), 'the page runs on the set clock')
    assert.deepEqual(await checkSmallWindowCalendars(page, lang), shown, `${time}: the weeks of the month`)
    await page.setViewportSize({ width: 1280, height: 820 })
    await painted(page)
    await checkSweepDays(page, lang)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the calculation form and the minimum window', async () => {
  for (const lang of ['ru', 'en']) {
    const { page, errors } = await openSweepForm({ lang, theme: 'dark', width: 720, height: 560 })
    await checkSmallWindowCalendars(page, lang, lang)
    await page.click('[data-role=sweep-form] [data-mode=calc]')
    await page.waitForSelector('[data-role=calc-from]')
    assert.equal(await page.locator('input[type=date]').count(), 0)
    assert.match(await value(page, '[data-role=calc-from]'), lang === 'ru' ? RU_DAY : EN_DAY)
    assert.match(await value(page, '[data-role=calc-to]'), lang === 'ru' ? RU_DAY : EN_DAY)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the report sidebar period', async () => {
  for (const lang of ['ru', 'en']) {
    const { page, errors } = await newPage(report, { lang, theme: 'light', height: 900 })
    await page.goto(`${report.server.url}/`)
    await page.waitForSelector('.report [data-field=from]')
    assert.equal(await page.locator('.report input[type=date]').count(), 0)
    assert.match(await value(page, '.report [data-field=from]'), lang === 'ru' ? RU_DAY : EN_DAY)
    assert.match(await value(page, '.report [data-field=to]'), lang === 'ru' ? RU_DAY : EN_DAY)
    // The entry filters' timeframe select: its whole option shows, clear of the chevron.
    await page.click('.report [data-add=rsi]')
    await page.waitForSelector('.report .fed__tf select')
    const selects = await page.$$eval('.report select', (els) =>
      els
        .filter((s) => s.getClientRects().length)
        .map((s) => {
          const cs = getComputedStyle(s)
          const ctx = document.createElement('canvas').getContext('2d')
          ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`
          const text = s.selectedOptions[0]?.textContent ?? ''
          const room = s.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)
          return { text, right: parseFloat(cs.paddingRight), fits: ctx.measureText(text).width <= room + 0.5 }
        }),
    )
    assert.ok(selects.length > 0 && selects.every((s) => s.right >= 28 && s.fits), JSON.stringify(selects))
    await page.locator('.report .fed__tf').first().scrollIntoViewIfNeeded()
    await screenshot(page, `report-filter-select-${lang}`)
    await page.click('.report [data-field=from] ~ [data-role=date-open]')
    await page.waitForSelector('[data-role=date-calendar]')
    await screenshot(page, `date-report-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a pressed control loses its tooltip, which never comes back over what the press opened', async () => {
  const { page, errors } = await openSweepForm({ lang: 'ru', theme: 'dark' })
  // Every pointer action goes to where its target is at that moment.
  const centre = async (sel) => {
    const b = await page.locator(sel).boundingBox()
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 }
  }
  const moveTo = async (sel, steps = 1) => {
    const p = await centre(sel)
    await page.mouse.move(p.x, p.y, { steps })
    return p
  }
  const pointerOn = (sel, p) => page.evaluate(([sel, p]) => document.querySelector(sel).contains(document.elementFromPoint(p.x, p.y)), [sel, p])

  // The date field's button: its title is the web view's own tooltip, which a headless browser
  // does not draw; what it would draw is the title the pointer is over, so that is what is read.
  const open = '[data-role=sweep-form] [data-role=from-day] ~ [data-role=date-open]'
  const cal = '[data-role=sweep-form] [data-role=date-calendar]'
  const title = () => page.getAttribute(open, 'title')
  await moveTo(open)
  assert.equal(await title(), 'Выбрать в календаре (Alt+↓)')
  await moveTo(open)
  await page.mouse.down()
  await page.mouse.up()
  await page.waitForSelector(cal)
  assert.equal(await title(), '', 'no tooltip over the calendar the press opened')
  assert.equal(await page.getAttribute(open, 'aria-label'), 'Выбрать в календаре (Alt+↓)', 'the button keeps its name')
  // the pointer goes over the calendar and comes back while it is open
  await moveTo(`${cal} [data-role=date-title]`, 4)
  const back = await moveTo(open, 4)
  await painted(page)
  assert.equal(await title(), '')
  await page.keyboard.press('Escape')
  await page.waitForSelector(cal, { state: 'detached' })
  await painted(page)
  assert.ok(await pointerOn(open, back), 'the button has not moved from under the pointer')
  assert.equal(await title(), '', 'the pointer is still on the button it pressed')
  await page.mouse.move(back.x + 200, back.y + 200, { steps: 4 })
  await page.waitForFunction((sel) => document.querySelector(sel).getAttribute('title') === 'Выбрать в календаре (Alt+↓)', open)

  // The PRO switch: the interface's own bubble goes at the press, which brings in the form's pro
  // part; a bubble left open would lie over what the switch changed.
  const pro = '[data-role=sweep-form] [data-tier=pro]'
  const bubble = '[role=tooltip]'
  const hover = async () => {
    const p = await moveTo(pro, 2)
    await page.waitForSelector(`${bubble}:text("Все настройки")`)
    return p
  }
  await hover()
  await moveTo(pro)
  await page.mouse.down()
  await page.waitForSelector(bubble, { state: 'detached' })
  await page.mouse.up()
  await page.waitForSelector(`${pro}[aria-selected=true]`)
  await painted(page)
  assert.equal(await page.locator(bubble).count(), 0, 'no bubble after the press')
  // Hovered anew, the bubble stands under the switch; pressed again, it goes and stays away while
  // the pointer rests on the switch.
  await page.mouse.move(5, 5)
  await hover()
  const [tip, sw] = [await page.locator(bubble).boundingBox(), await page.locator(pro).boundingBox()]
  assert.ok(tip.y >= sw.y + sw.height, `the bubble (${tip.y}) is under the switch (${sw.y + sw.height})`)
  await moveTo(pro)
  await page.mouse.down()
  await page.waitForSelector(bubble, { state: 'detached' })
  await page.mouse.up()
  const rest = await centre(pro)
  await page.mouse.move(rest.x + 3, rest.y + 1, { steps: 3 })
  await painted(page)
  assert.ok(await pointerOn(pro, { x: rest.x + 3, y: rest.y + 1 }), 'the pointer rests on the switch')
  assert.equal(await page.locator(bubble).count(), 0, 'no bubble while the pointer rests on the pressed switch')
  // once the pointer has left, hovering shows it again
  await page.mouse.move(rest.x, rest.y + 120, { steps: 3 })
  await hover()
  await screenshot(page, 'tooltip-after-press-ru-dark')
  assert.deepEqual(errors, [])
  await page.close()
})
