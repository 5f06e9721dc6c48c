import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'

// How the report's sidebar and chart tip are laid out, over the report page's scripted native side.
const session = browserSession('report-page')

async function openReport(query, { lang = 'ru', theme = 'dark', width = 1280, height = 900 } = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
    },
    [theme, lang],
  )
  await page.goto(`${session.server.url}/?${query}`)
  await page.waitForSelector('.report')
  return page
}

// How many lines a text element's own text takes.
const linesOf = (page, selector) =>
  page.$$eval(selector, (els) =>
    els.map((el) => {
      const range = document.createRange()
      range.selectNodeContents(el)
      return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size
    }),
  )

test('the reinvest share stands beside its checkbox with "%" after it', async () => {
  for (const lang of ['ru', 'en']) {
    for (const width of [1280, 720]) {
      const page = await openReport('case=main', { lang, width, height: width === 720 ? 560 : 900 })
      await page.waitForSelector('[data-role="reinvest-share"] input')
      const place = await page.evaluate(() => {
        const mid = (r) => r.top + r.height / 2
        const check = document.querySelector('.reinvest .check').getBoundingClientRect()
        const share = document.querySelector('[data-role="reinvest-share"]')
        const input = share.querySelector('input').getBoundingClientRect()
        const pct = share.querySelector('span').getBoundingClientRect()
        return { row: Math.abs(mid(check) - mid(input)), beside: input.left - check.right, pctRow: Math.abs(mid(pct) - mid(input)), pctAfter: pct.left - input.right }
      })
      assert.ok(place.row < 2 && place.beside > 0, `${lang}/${width}: the share is not beside the checkbox ${JSON.stringify(place)}`)
      assert.ok(place.pctRow < 2 && place.pctAfter >= 0 && place.pctAfter < 12, `${lang}/${width}: "%" does not follow the field ${JSON.stringify(place)}`)
      await screenshot(page, `report-reinvest-${width}-${lang}`)
      await page.close()
    }
  }
})

test('each row of the lane tip keeps to one line', async () => {
  for (const [kase, lang, theme] of [['main', 'ru', 'dark'], ['main', 'en', 'light'], ['kestravel', 'ru', 'light'], ['kestravel', 'en', 'dark']]) {
    const page = await openReport(`case=${kase}`, { lang, theme })
    await page.waitForFunction(() => document.querySelector('.pc__host')?.__chart?.lanes.count() > 0 && document.querySelector('.lane__caption'))
    // the pointer over the strip near its right end, where the tip turns to the left
    // each spot is read right before the pointer goes there
    const spotAt = (i) =>
      page.evaluate((i) => {
        const host = document.querySelector('.pc__host').getBoundingClientRect()
        const top = parseFloat(document.querySelector('.lane__rule').style.top)
        return { x: host.left + 10 + (i * (host.width - 90)) / 40, y: host.top + top + 40 }
      }, i)
    let shown = 0
    for (let i = 0; i < 40; i++) {
      const spot = await spotAt(i)
      await page.mouse.move(spot.x, spot.y)
      if (!(await page.$('[data-role="lane-tip"]'))) continue
      shown++
      const lines = await linesOf(page, '[data-role="lane-tip"] .lane__row > *')
      assert.ok(lines.every((n) => n === 1), `${kase}/${lang}: a tip row wraps: ${await page.textContent('[data-role="lane-tip"]')}`)
      if (shown === 1) await screenshot(page, `report-lane-tip-${kase}-${theme}-${lang}`)
    }
    assert.ok(shown > 0, `${kase}: no lane tip came`)
    await page.close()
  }
})

// In a narrow window the summary's two columns are narrow too: no part of a row lies over
// another (the label, its explanation mark, the picture, the value), and the lot rules under
// their label keep whole phrases on a line.
test('a summary row at a narrow window keeps its label, mark, picture and value apart', async () => {
  for (const [lang, theme] of [['ru', 'dark'], ['en', 'light'], ['ru', 'light'], ['en', 'dark']]) {
    const page = await openReport('case=main', { lang, theme, width: 720, height: 560 })
    await page.waitForSelector('[data-row="lot"] .row__sub')
    const rows = await page.$$eval('.sum .row', (rows) => {
      const box = (rects) => {
        const r = [...rects].filter((x) => x.width > 0 && x.height > 0)
        if (!r.length) return null
        return { l: Math.min(...r.map((x) => x.left)), t: Math.min(...r.map((x) => x.top)), r: Math.max(...r.map((x) => x.right)), b: Math.max(...r.map((x) => x.bottom)) }
      }
      const textOf = (el) => {
        const range = document.createRange()
        range.selectNodeContents(el)
        return range.getClientRects()
      }
      return rows.map((row) => {
        const head = row.querySelector('.row__label > span')
        const label = document.createRange()
        label.selectNodeContents(head.firstChild)
        const viz = row.querySelector('.viz')
        return {
          key: row.dataset.row,
          parts: {
            label: box(label.getClientRects()),
            mark: box([row.querySelector('.info-tip').getBoundingClientRect()]),
            picture: box([...viz.querySelectorAll('*')].flatMap((el) => [...el.getClientRects()]).concat([...textOf(viz)])),
            value: box(textOf(row.querySelector('.row__value'))),
          },
          subLines: row.querySelector('.row__sub') ? new Set([...textOf(row.querySelector('.row__sub'))].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size : 0,
        }
      })
    })
    assert.ok(rows.some((r) => r.key === 'margin') && rows.some((r) => r.key === 'lot'))
    for (const { key, parts, subLines } of rows) {
      const named = Object.entries(parts).filter(([, b]) => b)
      for (const [i, [a, x]] of named.entries()) {
        for (const [b, y] of named.slice(i + 1)) {
          const apart = x.r <= y.l + 0.5 || y.r <= x.l + 0.5 || x.b <= y.t + 0.5 || y.b <= x.t + 0.5
          assert.ok(apart, `${lang}: in the ${key} row the ${a} lies over the ${b}: ${JSON.stringify([x, y])}`)
        }
      }
      assert.ok(subLines <= 2, `${lang}: the second line of the ${key} row takes ${subLines} lines`)
    }
    await page.locator('[data-group="exec"]').scrollIntoViewIfNeeded()
    await screenshot(page, `report-summary-720-${theme}-${lang}`)
    await page.close()
  }
})
