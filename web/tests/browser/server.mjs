// A small static server for the built pages that answers the way the native asset handler
// does: the same path fallbacks, the same content types and, for HTML, the same
// Content-Security-Policy with the script hashes appended to script-src.
import { createServer } from 'node:http'
import { createHash } from 'node:crypto'
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative, extname } from 'node:path'

const CONTENT_TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' }

// The account service origin is the native build's choice; any https origin shows the rule.
const ACCOUNT_ORIGIN = process.env.ZORVAN_ACCOUNT_ORIGIN ?? 'https://account.vokla.invalid'

const POLICY = [
  ["default-src", "'self'"],
  ["img-src", "'self' data: asset: http://asset.localhost"],
  ["font-src", "'self' data:"],
  ["style-src", "'self' 'unsafe-inline'"],
  ["script-src", "'self'"],
  ["connect-src", `'self' ipc: http://ipc.localhost ${ACCOUNT_ORIGIN}`],
]

function walk(dir, root = dir, out = new Map()) {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name)
    if (statSync(full).isDirectory()) walk(full, root, out)
    else out.set('/' + relative(root, full).split('\\').join('/'), readFileSync(full))
  }
  return out
}

export function buildAssetTable(distDir) {
  const files = walk(distDir)
  const scriptHashes = [...files]
    .filter(([key]) => key.endsWith('.js'))
    .map(([, bytes]) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`)
  return { files, scriptHashes }
}

export function policyHeader(scriptHashes) {
  return POLICY.map(([name, sources]) =>
    name === 'script-src' && scriptHashes.length ? `${name} ${sources} ${scriptHashes.join(' ')}` : `${name} ${sources}`,
  ).join('; ')
}

export function resolveAsset(files, rawPath) {
  let path = rawPath || '/'
  if (path === '/') path = '/index.html'
  for (const key of [path, path + '.html', path + '/index.html', '/index.html']) {
    if (files.has(key)) return key
  }
  return null
}

export function startServer(distDir) {
  const { files, scriptHashes } = buildAssetTable(distDir)
  const policy = policyHeader(scriptHashes)
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    const key = resolveAsset(files, path)
    if (!key) {
      res.writeHead(404).end()
      return
    }
    const headers = { 'Content-Type': CONTENT_TYPES[extname(key)] ?? 'application/octet-stream' }
    if (key.endsWith('.html')) headers['Content-Security-Policy'] = policy
    res.writeHead(200, headers).end(files.get(key))
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      resolve({ url: `http://127.0.0.1:${port}`, policy, close: () => new Promise((r) => server.close(r)) })
    })
  })
}
