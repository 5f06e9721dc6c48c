// Headless Debian chromium through playwright-core; no browser is ever downloaded.
import { before, after } from 'node:test'
import { chromium } from 'playwright-core'
import { build } from 'vite'
import { mkdtempSync, rmSync, mkdirSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startServer } from './server.mjs'

// Pictures go to the build folder beside the native trees, never into the sources.
export const RESULTS_DIR = resolve(import.meta.dirname, '../../../build-test/web-test-results')
// The built pages the tests open.
export const DIST_DIR = resolve(import.meta.dirname, '../../dist')

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'zorvan-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    viewport: { width: 1280, height: 820 },
    // a Russian-speaking user's browser unless a test says otherwise
    locale: 'ru-RU',
    ...options,
  })
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

/**
 * The built pages served and one browser for the tests of a file: `session.server` and
 * `session.browser` are there from the file's `before` on, and both are closed after its tests.
 * With `testPage` (a folder beside the tests, such as "report-page"), that page is built with the
 * project's own Vite settings into a temporary folder and served instead.
 * `browserOptions` go to the browser's launch (another machine locale, for one).
 */
export function browserSession(testPage, browserOptions = {}) {
  const session = { server: null, browser: null }
  let out
  before(async () => {
    let served = DIST_DIR
    if (testPage) {
      out = mkdtempSync(join(tmpdir(), `zorvan-${testPage}-`))
      const web = resolve(import.meta.dirname, '../..')
      await build({
        configFile: join(web, 'vite.config.ts'),
        root: join(web, 'tests/browser', testPage),
        logLevel: 'warn',
        build: { outDir: out, emptyOutDir: true },
      })
      served = out
    }
    session.server = await startServer(served)
    session.browser = await launchBrowser(browserOptions)
  })
  after(async () => {
    await session.browser?.close()
    await session.server?.close()
    if (out) rmSync(out, { recursive: true, force: true })
  })
  return session
}

export async function screenshot(page, name) {
  mkdirSync(RESULTS_DIR, { recursive: true })
  const path = join(RESULTS_DIR, `${name}.png`)
  await page.screenshot({ path, fullPage: false })
  console.log(`screenshot: ${path}`)
  return path
}

/**
 * How far a screenshot strays from a committed reference picture: the share of pixels that
 * differ by more than `tolerance` in some channel (antialiasing and a blinking caret move a few
 * pixels by a little; a changed layout moves many). The browser decodes both pictures.
 */
export async function differenceFromReference(context, file, reference, tolerance = 48) {
  const page = await context.newPage()
  try {
    const url = (path) => `data:image/png;base64,${readFileSync(path).toString('base64')}`
    return await page.evaluate(
      async ([a, b, tolerance]) => {
        const pixels = async (src) => {
          const img = new Image()
          img.src = src
          await img.decode()
          const c = document.createElement('canvas')
          c.width = img.naturalWidth
          c.height = img.naturalHeight
          const g = c.getContext('2d')
          g.drawImage(img, 0, 0)
          return g.getImageData(0, 0, c.width, c.height)
        }
        const [x, y] = await Promise.all([pixels(a), pixels(b)])
        if (x.width !== y.width || x.height !== y.height) return 1
        let off = 0
        for (let i = 0; i < x.data.length; i += 4) {
          for (let k = 0; k < 3; k++) {
            if (Math.abs(x.data[i + k] - y.data[i + k]) > tolerance) {
              off++
              break
            }
          }
        }
        return off / (x.width * x.height)
      },
      [url(file), url(reference), tolerance],
    )
  } finally {
    await page.close()
  }
}

/** Resolves once the page has painted what it had when asked: two animation frames later. */
export function painted(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
}

/**
 * Installed before the page's scripts: sets the interface's font to `family` and records in
 * window.__canvasFonts every font a canvas is given, so a test can tell that what the charts
 * draw follows the page's font rather than a family of their own.
 */
export function interfaceFontScript(family) {
  return {
    content: `(() => {
      const fonts = (window.__canvasFonts = new Set())
      const own = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D.prototype, 'font')
      Object.defineProperty(CanvasRenderingContext2D.prototype, 'font', {
        configurable: true,
        get() { return own.get.call(this) },
        set(value) { fonts.add(String(value)); own.set.call(this, value) },
      })
      // the root element may not be there yet when this runs
      const set = () => document.documentElement.style.setProperty('--font-ui', ${JSON.stringify(family)})
      if (document.documentElement) set()
      else new MutationObserver((_, seen) => document.documentElement && (set(), seen.disconnect())).observe(document, { childList: true })
    })()`,
  }
}

/**
 * Installed before the page's scripts: records in window.__canvasTexts every text a canvas is
 * given ({text, left, right, canvas}: its horizontal span in the canvas' pixels, as laid out
 * with the canvas' alignment, size and transform), so a test can tell a label the canvas cuts.
 */
export function canvasTextScript() {
  return {
    content: `(() => {
      const texts = (window.__canvasTexts = [])
      const own = CanvasRenderingContext2D.prototype.fillText
      CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
        const w = this.measureText(String(text)).width
        const align = this.textAlign
        const from = align === 'center' ? x - w / 2 : align === 'right' || align === 'end' ? x - w : x
        const m = this.getTransform()
        texts.push({ text: String(text), left: m.a * from + m.e, right: m.a * (from + w) + m.e, canvas: this.canvas })
        return own.call(this, text, x, y, ...rest)
      }
    })()`,
  }
}

/**
 * The texts drawn on the canvases inside `selector` (since `since`, an index into the record)
 * that the canvas cuts at its left or right edge. Half a pixel over an edge is the chart
 * library's rounding of a label it places against that edge, and cuts no ink.
 */
export function cutCanvasTexts(page, selector, since = 0) {
  return page.evaluate(
    ([selector, since]) => {
      const root = document.querySelector(selector)
      return window.__canvasTexts
        .slice(since)
        .filter((t) => t.text.trim() && root.contains(t.canvas) && (t.left < -0.75 || t.right > t.canvas.width + 0.75))
        .map((t) => `"${t.text}" ${t.left.toFixed(1)}..${t.right.toFixed(1)} of ${t.canvas.width}`)
    },
    [selector, since],
  )
}
