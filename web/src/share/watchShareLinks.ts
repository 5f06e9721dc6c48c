import { invoke, listen } from '../bridge'

/** Hands every share code the application receives to onCode, including one that arrived
 * before the page listened (the link the application was started with). */
export async function watchShareLinks(onCode: (code: string) => void): Promise<() => void> {
  const take = async () => {
    try {
      const code = await invoke<string | null>('share_link_take')
      if (typeof code === 'string' && code) onCode(code)
    } catch {
      // Nothing pending can be read; the next link tries again.
    }
  }
  let stop: () => void = () => undefined
  try {
    stop = await listen('share-link', () => void take())
  } catch {
    // Without the event a link is still picked up by the take below, at the next start.
  }
  await take()
  return stop
}
