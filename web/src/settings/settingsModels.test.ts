import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { chooseLocale } from '../i18n'
import { FakeBridge } from '../testing/fakeBridge'
import { useUpdateStore, UPDATE_CHECK_INTERVAL_MS } from '../stores/update'
import { coinMarkColor, coinRows, diskBreakdown, sizeText, COIN_MARK_COLORS } from './cacheModel'
import { copyTextOf, passesLevel, shownLines, type LogLineView } from './logsModel'
import { centredScroll, parseTabTarget } from './tabs'

beforeEach(() => chooseLocale('en', false))

describe('settings tabs', () => {
  it.each([
    ['', 'server', ''],
    [undefined, 'server', ''],
    ['nope', 'server', ''],
    ['nope:add', 'server', ''],
    ['keys:add', 'keys', 'add'],
    ['cache:whatever', 'cache', 'whatever'],
    ['app', 'app', ''],
  ])('%j opens %s with sub-target %j', (target, tab, sub) => {
    expect(parseTabTarget(target)).toEqual({ tab, sub })
  })
  it('centres the active button only in a rail that overflows', () => {
    expect(centredScroll({ scrollWidth: 300, clientWidth: 300, scrollLeft: 0, left: 0 }, { left: 200, width: 60 })).toBeNull()
    expect(centredScroll({ scrollWidth: 700, clientWidth: 300, scrollLeft: 50, left: 10 }, { left: 360, width: 60 })).toBe(280)
    expect(centredScroll({ scrollWidth: 700, clientWidth: 300, scrollLeft: 0, left: 0 }, { left: 20, width: 60 })).toBe(0)
  })
})

describe('cache figures', () => {
  it.each([
    [0, '0 KB'],
    [1_048_575, '1,024 KB'],
    [1_048_576, '1 MB'],
    [1_073_741_824, '1.0 GB'],
    [5_905_580_032, '5.5 GB'],
  ])('%d bytes read %s', (n, text) => {
    expect(sizeText(n)).toBe(text)
  })
  it('writes sizes in the number format of the language', () => {
    chooseLocale('ru', false)
    expect(sizeText(1_073_741_824).replace(/\s/g, ' ')).toBe('1,0 ГБ')
  })
  it('gives a symbol always the same mark colour from the list', () => {
    expect(coinMarkColor('BTCUSDT')).toBe(coinMarkColor('BTCUSDT'))
    expect(COIN_MARK_COLORS).toContain(coinMarkColor('ETHUSDC'))
    // h = (h·31 + code) as unsigned 32-bit: "A" → 65 → index 1, "AB" → 65·31+66 = 2081 → index 1
    expect(coinMarkColor('A')).toBe(COIN_MARK_COLORS[1])
    expect(coinMarkColor('B')).toBe(COIN_MARK_COLORS[2])
    // long symbols wrap past 32 bits instead of losing precision
    const long = 'X'.repeat(40)
    let h = 0
    for (const ch of long) h = (h * 31 + ch.charCodeAt(0)) % 2 ** 32
    expect(coinMarkColor(long)).toBe(COIN_MARK_COLORS[h % 8])
  })
  it('groups series by coin in first-seen order, summing rows', () => {
    const rows = coinRows([
      { symbol: 'BTCUSDT', interval: '1', rows: 100 },
      { symbol: 'ETHUSDC', interval: '60', rows: 5 },
      { symbol: 'BTCUSDT', interval: '60', rows: 20 },
    ])
    expect(rows.map((r) => [r.symbol, r.rows, r.short, r.timeframes.length])).toEqual([
      ['BTCUSDT', 120, 'BT', 2],
      ['ETHUSDC', 5, 'ET', 1],
    ])
  })
  it.each([
    [null, null],
    [{ disk_total_bytes: 0, disk_free_bytes: 10 }, null],
    [{ disk_total_bytes: 100 }, null],
    [{ disk_total_bytes: 100, disk_free_bytes: 90, db_bytes: 20 }, { system: 0, ours: 20 }],
    [{ disk_total_bytes: 100, disk_free_bytes: 40, db_bytes: 20, backtest_bytes: 10, logs_bytes: 5 }, { system: 25, ours: 35 }],
  ])('disk figures %j break down as %j', (info, expected) => {
    const d = diskBreakdown(info)
    if (expected === null) expect(d).toBeNull()
    else expect(d).toMatchObject(expected)
  })
})

describe('log lines', () => {
  const line = (level: string, message = 'm', target = 't', ts_ms = 0): LogLineView => ({ level, message, target, ts_ms })
  it.each([
    ['INFO', [true, false, false]],
    ['DEBUG', [true, false, false]],
    ['WARN', [true, true, false]],
    ['ERROR', [true, true, true]],
    ['TRACE', [true, false, false]],
  ])('a %s line counts for all / WARN / ERROR: %j', (level, expected) => {
    expect([null, 'WARN', 'ERROR'].map((l) => passesLevel(line(level), l as null))).toEqual(expected)
  })
  it('searches message and target without regard to case, after trimming', () => {
    const lines = [line('INFO', 'order placed', 'exchange::Bybit'), line('WARN', 'BYBIT stream dropped', 'ws'), line('INFO', 'tick', 'x')]
    expect(shownLines(lines, null, '  BybIt ')).toHaveLength(2)
    expect(shownLines(lines, 'WARN', 'bybit')).toHaveLength(1)
    expect(shownLines(lines, 'ERROR', 'bybit')).toHaveLength(0)
  })
  it('copies the shown lines oldest first, one text line each', () => {
    const t1 = new Date(2026, 0, 2, 3, 4, 5).getTime()
    const t2 = new Date(2026, 11, 15, 9, 30, 0).getTime()
    const text = copyTextOf([line('ERROR', 'failed:\n  line two \n\nthree', 't', t2), line('INFO', 'first', 't', t1)])
    expect(text).toBe('2026-01-02 03:04:05 INFO first\n2026-12-15 09:30:00 ERROR failed: line two three')
  })
})

describe('update store', () => {
  const fake = new FakeBridge()
  beforeEach(() => {
    setActivePinia(createPinia())
    fake.reset().install()
    localStorage.clear()
  })
  afterEach(() => {
    fake.uninstall()
    vi.useRealTimers()
  })
  const offer = (version: string, download_url: string | null = 'https://cabinet.vokla.com/dl/z.exe') => ({ version, notes: '', download_url })

  it('shows an offer until its version is downloaded, also after a reload', async () => {
    fake.reply('app_update_check', offer('1.7.0'))
    const u = useUpdateStore()
    await u.check()
    expect(u.visible).toBe(true)
    await u.download()
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://cabinet.vokla.com/dl/z.exe' }])
    expect(u.visible).toBe(false)
    setActivePinia(createPinia())
    const again = useUpdateStore()
    await again.check()
    expect(again.visible).toBe(false)
    fake.reply('app_update_check', offer('1.7.1'))
    await again.check()
    expect(again.visible).toBe(true)
  })
  it('hides an offer without a download, keeps the last on a failed check, drops it on null', async () => {
    const u = useUpdateStore()
    fake.reply('app_update_check', offer('1.8.0', null))
    await u.check()
    expect(u.available?.version).toBe('1.8.0')
    expect(u.visible).toBe(false)
    fake.reply('app_update_check', offer('1.8.0'))
    await u.check()
    fake.reject('app_update_check', { code: 'login_required', message: 'm' })
    await u.check()
    expect(u.visible).toBe(true)
    fake.reply('app_update_check', null)
    await u.check()
    expect(u.visible).toBe(false)
  })
  it('never hands a non-https address to the browser, but counts it as taken', async () => {
    fake.reply('app_update_check', offer('1.9.0', 'http://mirror.example/z.exe'))
    const u = useUpdateStore()
    await u.check()
    await expect(u.download()).rejects.toThrow()
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([])
    expect(u.visible).toBe(false)
  })
  it('checks at start and every 6 hours, with one timer however often it is started', async () => {
    vi.useFakeTimers()
    fake.reply('app_update_check', null)
    const u = useUpdateStore()
    u.start()
    u.start()
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS * 2)
    expect(fake.callsOf('app_update_check')).toHaveLength(3)
  })
})
