// Runs the browser tests against the built pages; builds first when there is no build yet.
import { existsSync, readdirSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { availableParallelism } from 'node:os'
import { resolve } from 'node:path'

const web = resolve(import.meta.dirname, '../..')
if (!existsSync(resolve(web, 'dist/index.html'))) {
  const build = spawnSync('npx', ['vite', 'build'], { cwd: web, stdio: 'inherit' })
  if (build.status !== 0) process.exit(build.status ?? 1)
}
const files = readdirSync(resolve(web, 'tests/browser'))
  .filter((name) => name.endsWith('.test.mjs'))
  .map((name) => `tests/browser/${name}`)
// Each file has a browser of its own: as many files run at once as the machine has cores
// (BROWSER_TEST_CONCURRENCY sets another number). The limit holds for a whole file and leaves room
// for the longest screenshot sweep (the settings dialog's, some seven minutes) beside another file
// on a loaded two-core machine.
const concurrency = Number(process.env.BROWSER_TEST_CONCURRENCY) || availableParallelism()
const run = spawnSync(process.execPath, ['--test', `--test-concurrency=${concurrency}`, '--test-timeout=900000', ...files], {
  cwd: web,
  stdio: 'inherit',
})
process.exit(run.status ?? 1)
