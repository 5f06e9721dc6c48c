// Russian plural forms: one (1, 21, 101), few (2–4, 22–24, but not 12–14), many (the rest).
// With four forms the first is a separate zero form.
export function russianPluralRule(count: number, forms: number): number {
  const a = Math.abs(count)
  const d = a % 10
  const h = a % 100
  let r = 2
  if (d === 1 && h !== 11) r = 0
  else if (d >= 2 && d <= 4 && (h < 12 || h > 14)) r = 1
  const index = forms === 4 ? (a === 0 ? 0 : r + 1) : r
  return Math.min(index, Math.max(forms - 1, 0))
}
