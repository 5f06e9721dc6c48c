import { ERROR_TEXTS } from './errors'

// Both languages are built from tables that hold the two texts side by side, so a key can
// never exist in one language only.
export type Pair = readonly [ru: string, en: string]
export type PairTree = { [key: string]: Pair | PairTree }
export type MessageTree = { [key: string]: string | MessageTree }

function pick(tree: PairTree, index: 0 | 1): MessageTree {
  const out: MessageTree = {}
  for (const [key, value] of Object.entries(tree)) {
    out[key] = Array.isArray(value) ? (value as Pair)[index] : pick(value as PairTree, index)
  }
  return out
}

/** Keys that more than one area's file defines; a catalogue test keeps this empty. */
export const duplicateKeys: string[] = []

function mergeInto(target: PairTree, source: PairTree, prefix: string): void {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key]
    if (existing === undefined) {
      target[key] = Array.isArray(value) ? value : mergeTrees([value as PairTree])
    } else if (!Array.isArray(existing) && !Array.isArray(value)) {
      mergeInto(existing as PairTree, value as PairTree, `${prefix}${key}.`)
    } else {
      duplicateKeys.push(prefix + key)
    }
  }
}

/** The areas' message trees as one; namespaces may be shared, leaves may not. */
export function mergeTrees(trees: PairTree[]): PairTree {
  const out: PairTree = {}
  for (const tree of trees) mergeInto(out, tree, '')
  return out
}


// Each area's table brings its own namespaces; two tables claiming the same one would silently
// drop one side's texts, so that is refused.
export function buildCatalogue(...trees: PairTree[]): { ru: MessageTree; en: MessageTree } {
  const errors: PairTree = {}
  for (const [code, [, ru, en]] of Object.entries(ERROR_TEXTS)) errors[code] = [ru, en]
  const full: PairTree = {}
  for (const tree of [...trees, { errors }]) {
    for (const [ns, value] of Object.entries(tree)) {
      if (ns in full) throw new Error(`message namespace "${ns}" is defined twice`)
      full[ns] = value
    }
  }
  return { ru: pick(full, 0), en: pick(full, 1) }
}
