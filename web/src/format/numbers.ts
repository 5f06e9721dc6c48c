import { currentLocaleTag, t } from '../i18n'

// Making a locale formatter costs far more than using one, and tables format thousands of cells
// with a handful of option sets: formatters are kept per language and options.
const numberFormats = new Map<string, Intl.NumberFormat>()
const dateFormats = new Map<string, Intl.DateTimeFormat>()
const KEPT = 256

function kept<F>(cache: Map<string, F>, tag: string, options: object | undefined, make: () => F): F {
  const key = options ? tag + JSON.stringify(options) : tag
  let format = cache.get(key)
  if (!format) {
    if (cache.size >= KEPT) cache.clear()
    format = make()
    cache.set(key, format)
  }
  return format
}

function numberFormat(tag: string, options?: Intl.NumberFormatOptions): Intl.NumberFormat {
  return kept(numberFormats, tag, options, () => new Intl.NumberFormat(tag, options))
}

function dateTimeFormat(tag: string, options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  return kept(dateFormats, tag, options, () => new Intl.DateTimeFormat(tag, options))
}

export function formatNumber(value: unknown, options?: Intl.NumberFormatOptions): string {
  return numberFormat(currentLocaleTag(), options).format(Number(value))
}

const COUNT: Intl.NumberFormatOptions = { maximumFractionDigits: 0 }

/** A count (rows, trades, bars, candles) in the interface language's digit grouping:
 * "49 800" in Russian, "49,800" in English. Not a number shows as "—". */
export function formatCount(value: unknown): string {
  const n = Number(value)
  if (value === null || value === undefined || value === '' || !Number.isFinite(n)) return '—'
  // A rounded −0.4 would read "-0".
  return numberFormat(currentLocaleTag(), COUNT).format(Math.round(n) + 0)
}

// Options that name none of these leave the date to the locale's default form: numeric day,
// month and year ("12/18/2025" in English).
const DATE_PARTS = ['weekday', 'era', 'year', 'month', 'day', 'hour', 'minute', 'second', 'fractionalSecondDigits', 'dayPeriod', 'dateStyle', 'timeStyle'] as const
const NUMERIC_DATE: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'numeric', year: 'numeric' }

// English texts never show a numeric month: a numeric or 2-digit month, the default form
// included, becomes the short month name in day-month order (en-GB), with a four-digit year.
function dateFormat(ms: number, options: Intl.DateTimeFormatOptions | undefined): string {
  const tag = currentLocaleTag()
  if (!tag.startsWith('en')) return dateTimeFormat(tag, options).format(ms)
  const asked = options && DATE_PARTS.some((part) => options[part] !== undefined) ? options : { ...options, ...NUMERIC_DATE }
  if (asked.month === '2-digit' || asked.month === 'numeric') {
    const adjusted: Intl.DateTimeFormatOptions = { ...asked, month: 'short' }
    if (asked.year === '2-digit') adjusted.year = 'numeric'
    return dateTimeFormat('en-GB', adjusted).format(ms)
  }
  return dateTimeFormat(tag, options).format(ms)
}

export function formatDate(ms: number, options?: Intl.DateTimeFormatOptions): string {
  return dateFormat(ms, options)
}

const DATE_TIME_DEFAULT: Intl.DateTimeFormatOptions = {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
}

export function formatDateTime(ms: number, options?: Intl.DateTimeFormatOptions): string {
  return dateFormat(ms, options ?? DATE_TIME_DEFAULT)
}

export function formatTime(ms: number, options?: Intl.DateTimeFormatOptions): string {
  return dateTimeFormat(currentLocaleTag(), options ?? { hour: '2-digit', minute: '2-digit' }).format(ms)
}

export function durationText(spanMs: number): string {
  const m = Math.round(spanMs / 60000)
  if (m < 60) return t('units.minutes_short', { n: m })
  const h = Math.floor(m / 60)
  const r = m % 60
  if (h < 24) return r > 0 ? t('units.hours_minutes_short', { h, m: r }) : t('units.hours_short', { n: h })
  const d = Math.floor(h / 24)
  const s = h % 24
  return s > 0 ? t('units.days_hours_short', { d, h: s }) : t('units.days_short', { n: d })
}
