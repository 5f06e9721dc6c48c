// The date field's reading and writing of days. A day is the analysis screens' UTC calendar day
// "YYYY-MM-DD"; what the field shows and accepts follows the interface language alone, never the
// machine's locale: Russian 21.06.2026, English 21 Jun 2026 (the interface's date rule).
import { formatDate } from '../format/numbers'
import { isoDay, parseIsoDay } from '../sweep/dateWindows'

export type DayPart = 'day' | 'month' | 'year'

const DAY_MS = 86_400_000

/** Month and weekday names of the calendar, by interface language; weeks start on Monday. */
export const CALENDAR_NAMES: Record<string, { months: string[]; weekdays: string[] }> = {
  ru: {
    months: ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август', 'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь'],
    weekdays: ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'],
  },
  en: {
    months: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
    weekdays: ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'],
  },
}

export function calendarNames(locale: string): { months: string[]; weekdays: string[] } {
  return CALENDAR_NAMES[locale] ?? CALENDAR_NAMES.ru
}

// A month typed by name, in either language and any grammatical case: the first three letters
// decide, with the Russian genitive of May ("мая") beside its nominative.
const MONTH_STEMS: string[][] = [
  ['янв', 'jan'],
  ['фев', 'feb'],
  ['мар', 'mar'],
  ['апр', 'apr'],
  ['май', 'мая', 'may'],
  ['июн', 'jun'],
  ['июл', 'jul'],
  ['авг', 'aug'],
  ['сен', 'sep'],
  ['окт', 'oct'],
  ['ноя', 'nov'],
  ['дек', 'dec'],
]

function monthByName(word: string): number | null {
  const stem = word.toLowerCase().replace(/ё/g, 'е').slice(0, 3)
  if (stem.length < 3) return null
  const i = MONTH_STEMS.findIndex((stems) => stems.includes(stem))
  return i < 0 ? null : i + 1
}

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0')
}

/** The ISO day of a year, month (1–12) and day, or null when there is no such day. */
export function makeDay(year: number, month: number, day: number): string | null {
  if (!Number.isInteger(year) || !Number.isInteger(month) || !Number.isInteger(day)) return null
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`
}

function readYear(text: string): number {
  const y = Number(text)
  return text.length === 2 ? 2000 + y : text.length === 4 ? y : NaN
}

/** What the field shows for a day in the current interface language; the text itself when it is not a day. */
export function dayText(day: string): string {
  const ms = parseIsoDay(day)
  if (ms === null || makeDay(...splitDay(day)) === null) return day
  return formatDate(ms, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' })
}

function splitDay(day: string): [number, number, number] {
  const [y, m, d] = day.split('-').map(Number)
  return [y, m, d]
}

/**
 * The day a typed text names, or null. Day first in both languages: 21.06.2026, 21/6/26,
 * 21062026, 21 Jun 2026, 21 июня 2026; also Jun 21, 2026 and the ISO form 2026-06-21.
 */
export function parseDayText(text: string): string | null {
  const s = text.trim()
  if (s === '') return null
  let m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s)
  if (m) return makeDay(Number(m[1]), Number(m[2]), Number(m[3]))
  m = /^(\d{2})(\d{2})(\d{4})$/.exec(s)
  if (m) return makeDay(Number(m[3]), Number(m[2]), Number(m[1]))
  m = /^(\d{1,2})\s*[./\-\s]\s*(\d{1,2})\s*[./\-\s]\s*(\d{2}|\d{4})$/.exec(s)
  if (m) return makeDay(readYear(m[3]), Number(m[2]), Number(m[1]))
  const letters = '[A-Za-zА-Яа-яЁё]+'
  m = new RegExp(`^(\\d{1,2})[\\s.\\-/]*(${letters})\\.?[\\s.,\\-/]*(\\d{2}|\\d{4})(?:\\s*(?:г|г\\.|года))?$`).exec(s)
  if (m) {
    const month = monthByName(m[2])
    return month === null ? null : makeDay(readYear(m[3]), month, Number(m[1]))
  }
  m = new RegExp(`^(${letters})\\.?\\s*(\\d{1,2})[\\s,]+(\\d{4})$`).exec(s)
  if (m) {
    const month = monthByName(m[1])
    return month === null ? null : makeDay(Number(m[3]), month, Number(m[2]))
  }
  return null
}

/** The day kept inside the bounds that are days; an empty bound is no bound. */
export function clampDay(day: string, min?: string | null, max?: string | null): string {
  if (min && parseIsoDay(min) !== null && day < min) return min
  if (max && parseIsoDay(max) !== null && day > max) return max
  return day
}

export function dayInBounds(day: string, min?: string | null, max?: string | null): boolean {
  return clampDay(day, min, max) === day
}

/** The day moved by n days, months or years; a month or year step keeps the day of the month where it can. */
export function stepDay(day: string, part: DayPart, n: number): string {
  const [y, m, d] = splitDay(day)
  if (part === 'day') {
    const ms = parseIsoDay(day)
    return ms === null ? day : isoDay(ms + n * DAY_MS)
  }
  const months = part === 'month' ? y * 12 + (m - 1) + n : (y + n) * 12 + (m - 1)
  const year = Math.floor(months / 12)
  const month = (months % 12) + 1
  return makeDay(year, month, Math.min(d, daysInMonth(year, month))) ?? day
}

/** Which part of a shown day the caret stands in: the shown forms are day, month, year in both languages. */
export function partAt(text: string, caret: number): DayPart {
  const tokens = [...text.matchAll(/[0-9A-Za-zА-Яа-яЁё]+/g)]
  let index = 0
  for (let i = 0; i < tokens.length; i++) {
    if (caret >= (tokens[i].index ?? 0)) index = i
  }
  return (['day', 'month', 'year'] as const)[Math.min(index, 2)]
}

/** The span of a part in a shown day, for selecting it after a step. */
export function partRange(text: string, part: DayPart): [number, number] {
  const tokens = [...text.matchAll(/[0-9A-Za-zА-Яа-яЁё]+/g)]
  const tok = tokens[{ day: 0, month: 1, year: 2 }[part]]
  if (!tok) return [text.length, text.length]
  const start = tok.index ?? 0
  return [start, start + tok[0].length]
}

/** The six weeks, Monday first, that show the month of a day. */
export function monthWeeks(year: number, month: number): string[][] {
  const first = Date.UTC(year, month - 1, 1)
  const lead = (new Date(first).getUTCDay() + 6) % 7
  const start = first - lead * DAY_MS
  const weeks: string[][] = []
  for (let w = 0; w < 6; w++) {
    const week: string[] = []
    for (let d = 0; d < 7; d++) week.push(isoDay(start + (w * 7 + d) * DAY_MS))
    weeks.push(week)
  }
  return weeks
}

export function dayParts(day: string): { year: number; month: number; day: number } {
  const [year, month, d] = splitDay(day)
  return { year, month, day: d }
}
