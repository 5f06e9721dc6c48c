import { describe, it, expect } from 'vitest'
import { pageRecovered } from './recovery'

function fakeWindow(href: string) {
  const calls: string[] = []
  const w = {
    location: { href } as Location,
    history: { state: { kept: 1 }, replaceState: (_s: unknown, _t: string, url: string) => calls.push(url) } as unknown as History,
  }
  return { w, calls }
}

describe('pageRecovered', () => {
  it.each([
    ['zorvan://app/?after=page-crash', true, '/'],
    ['zorvan://app/index.html?lang=ru&after=page-crash#terminal', true, '/index.html?lang=ru#terminal'],
    ['zorvan://app/', false, null],
    ['zorvan://app/?after=reload', false, null],
  ])('%s', (href, recovered, address) => {
    const { w, calls } = fakeWindow(href)
    expect(pageRecovered(w)).toBe(recovered)
    expect(calls).toEqual(address === null ? [] : [address])
  })
})
