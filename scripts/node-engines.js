// Prints the packages of web/package-lock.json whose "engines" range does not accept the Node.js
// that runs this script, one a line, and exits with 1 when there is any (0 when all accept it).
// Only the packages that npm installs on this machine count: those for another system, processor
// or C library are left out, as npm leaves them out. It runs before the packages are installed,
// with whatever Node.js the machine has, so it reads the ranges itself.
'use strict'
const fs = require('fs')
const path = require('path')

const lock = JSON.parse(fs.readFileSync(process.argv[2] || path.join(__dirname, '../web/package-lock.json'), 'utf8'))
const version = process.versions.node.split('.').map(Number)
const libc = process.platform !== 'linux' ? null
  : (process.report && process.report.getReport().header.glibcVersionRuntime ? 'glibc' : 'musl')

function compare(a, b) {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1
  return 0
}
// "1", "1.2", "1.2.3", "1.x", "*": the parts given, the rest open.
function parts(text) {
  const given = text.replace(/^v/, '').split('.').filter((p) => p !== '' && !/^[x*]$/i.test(p))
  if (!given.every((p) => /^\d+$/.test(p))) throw new Error(`unreadable version "${text}"`)
  const n = given.map(Number)
  return { n: [n[0] || 0, n[1] || 0, n[2] || 0], count: n.length }
}
// The first version past every one that "text" with its open parts stands for.
function next(p) {
  if (p.count === 0) return null
  const n = p.n.slice()
  n[p.count - 1] += 1
  for (let i = p.count; i < 3; i++) n[i] = 0
  return n
}
function accepts(comparator, v) {
  const m = /^(\^|~|>=|<=|>|<|=)?(.*)$/.exec(comparator)
  const op = m[1] || ''
  const p = parts(m[2])
  const upper = next(p)
  switch (op) {
    case '>=': return compare(v, p.n) >= 0
    case '>': return upper ? compare(v, upper) >= 0 : false
    case '<': return compare(v, p.n) < 0
    case '<=': return upper ? compare(v, upper) < 0 : true
    case '^': {
      const lead = p.n[0] > 0 || p.count === 1 ? 1 : p.n[1] > 0 || p.count === 2 ? 2 : 3
      return compare(v, p.n) >= 0 && compare(v, next({ n: p.n, count: lead })) < 0
    }
    case '~': return compare(v, p.n) >= 0 && compare(v, next({ n: p.n, count: Math.min(Math.max(p.count, 1), 2) })) < 0
    default: return compare(v, p.n) >= 0 && (!upper || compare(v, upper) < 0)
  }
}
function satisfies(range, v) {
  return range.split('||').some((set) => {
    const comparators = set.trim().replace(/(\^|~|>=|<=|>|<|=)\s+/g, '$1').split(/\s+/).filter(Boolean)
    if (comparators.length === 3 && comparators[1] === '-') {
      return compare(v, parts(comparators[0]).n) >= 0 && accepts('<=' + comparators[2], v)
    }
    return comparators.every((c) => accepts(c, v))
  })
}
function fits(list, value) {
  if (!Array.isArray(list) || value === null) return true
  const allowed = list.filter((x) => !x.startsWith('!'))
  return !list.includes('!' + value) && (allowed.length === 0 || allowed.includes(value))
}

const refused = []
for (const [where, p] of Object.entries(lock.packages || {})) {
  if (!where || !p.engines || !p.engines.node) continue
  if (!fits(p.os, process.platform) || !fits(p.cpu, process.arch) || !fits(p.libc, libc)) continue
  let ok
  try {
    ok = satisfies(p.engines.node, version)
  } catch (e) {
    ok = false
  }
  if (!ok) refused.push(`${where.replace(/^.*node_modules\//, '')}@${p.version} wants Node.js ${p.engines.node}`)
}
for (const line of refused) console.log(line)
process.exit(refused.length ? 1 : 0)
