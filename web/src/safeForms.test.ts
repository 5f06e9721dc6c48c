import { describe, it, expect } from 'vitest'
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'

function sources(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name)
    if (statSync(full).isDirectory()) sources(full, out)
    else if (/\.(vue|ts)$/.test(name) && !name.endsWith('.test.ts')) out.push(full)
  }
  return out
}

// Outside text (refusals, symbols, logs, account data) is always shown as text; markup is
// never built from strings.
describe('safe forms', () => {
  it('no source renders markup from a string', () => {
    const offenders = sources(join(import.meta.dirname))
      .filter((file) => /v-html|\.innerHTML\s*=|outerHTML\s*=|insertAdjacentHTML|document\.write/.test(readFileSync(file, 'utf8')))
    expect(offenders).toEqual([])
  })
})
