import { openUrl } from '../bridge'

/** Only https pages are handed to the browser; anything else stays text on the screen. */
export function isHttpsUrl(url: unknown): url is string {
  if (typeof url !== 'string') return false
  try {
    return new URL(url).protocol === 'https:'
  } catch {
    return false
  }
}

export class UnsafeAddress extends Error {
  constructor(readonly url: string) {
    super('not an https address')
  }
}

/** Opens the page when it is https; rejects with `UnsafeAddress` otherwise, opening nothing. */
export async function openHttpsUrl(url: string): Promise<void> {
  if (!isHttpsUrl(url)) throw new UnsafeAddress(String(url))
  await openUrl(url)
}
