// Local storage that never throws: a failed read counts as absent, a failed write is skipped.
export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null
  } catch {
    return null
  }
}

export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value)
  } catch {
    // storage full or blocked: the choice still holds for this page
  }
}
