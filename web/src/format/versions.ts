function parts(version: string): number[] {
  return String(version ?? '')
    .split('.')
    .map((p) => {
      const digits = /^\d+/.exec(p.trim())
      return digits ? parseInt(digits[0], 10) : 0
    })
}

/** Negative when a is older than b, positive when newer, 0 when equal ("1.4" equals "1.4.0"). */
export function compareVersions(a: string, b: string): number {
  const pa = parts(a)
  const pb = parts(b)
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0)
    if (d !== 0) return d
  }
  return 0
}
