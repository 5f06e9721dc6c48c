// Take-profit plans: each plan is a row of targets whose level and share are ranges, and stands
// for every target set those ranges allow. The form sends the expanded sets, never the plans.
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import { num, readRangeOver, type Range } from './sweepForm'

export const MAX_PLANS = 5
export const MAX_PLAN_TARGETS = 5
export const MAX_PLAN_SETS = 3000
export const MAX_RANGE_VALUES = 500
export const MAX_EXPANDED_VARIANTS = 20_000

export interface TargetRange {
  price: Range
  size: Range
}

export interface TargetPlan {
  /** The last target takes whatever share the earlier ones leave. */
  rest: boolean
  targets: TargetRange[]
}

export interface TakeProfitStep {
  price_pct: number
  size_pct: number
}

const round6 = (v: number) => Math.round(v * 1e6) / 1e6

export function defaultPlans(): TargetPlan[] {
  return [
    { rest: true, targets: [] },
    { rest: false, targets: [{ price: { min: 0.5, max: 20, step: 0.5 }, size: { min: 50, max: 50, step: 10 } }] },
  ]
}

/** Uncapped count of a range's points; 0 for a range that holds none. */
export function points(r: Range): number {
  const min = num(r.min)
  const max = num(r.max)
  const step = num(r.step)
  if (min === null || max === null || step === null || !(step > 0) || min > max) return 0
  return Math.floor((max - min) / step + 1e-9) + 1
}

export function rangeValues(r: Range): number[] {
  const n = Math.min(points(r), MAX_RANGE_VALUES)
  const min = num(r.min) ?? 0
  const step = num(r.step) ?? 0
  const out: number[] = []
  for (let i = 0; i < n; i++) out.push(round6(min + i * step))
  return out
}

const isRestTarget = (plan: TargetPlan, i: number) => plan.rest && i === plan.targets.length - 1

export function planVariants(plan: TargetPlan): number {
  if (plan.targets.length === 0) return 1
  return plan.targets.reduce((acc, tr, i) => acc * points(tr.price) * (isRestTarget(plan, i) ? 1 : points(tr.size)), 1)
}

export function planTargetSets(plan: TargetPlan): TakeProfitStep[][] {
  if (plan.targets.length === 0) return [[]]
  if (planVariants(plan) > MAX_EXPANDED_VARIANTS) return []
  const choices = plan.targets.map((tr, i) => ({
    prices: rangeValues(tr.price),
    sizes: isRestTarget(plan, i) ? [0] : rangeValues(tr.size),
  }))
  const out: TakeProfitStep[][] = []
  const picked: TakeProfitStep[] = []
  const walk = (i: number): void => {
    if (i === choices.length) {
      const steps = picked.map((s) => ({ ...s }))
      if (plan.rest) {
        const last = steps[steps.length - 1]!
        const remainder = round6(100 - steps.slice(0, -1).reduce((a, s) => a + s.size_pct, 0))
        if (!(remainder > 0)) return
        last.size_pct = remainder
      } else if (steps.reduce((a, s) => a + s.size_pct, 0) > 100.0001) return
      steps.sort((a, b) => a.price_pct - b.price_pct)
      for (let k = 1; k < steps.length; k++) if (steps[k]!.price_pct === steps[k - 1]!.price_pct) return
      out.push(steps)
      return
    }
    const c = choices[i]!
    for (const price of c.prices) {
      for (const size of c.sizes) {
        picked.push({ price_pct: price, size_pct: size })
        walk(i + 1)
        picked.pop()
      }
    }
  }
  walk(0)
  return out
}

export function allTargetSets(plans: TargetPlan[]): TakeProfitStep[][] {
  return plans.flatMap(planTargetSets)
}

export function totalVariants(plans: TargetPlan[]): number {
  return plans.reduce((a, p) => a + planVariants(p), 0)
}

const shown = (v: unknown) => String(v)

export function planLabel(plan: TargetPlan, index: number): string {
  const n = index + 1
  if (plan.targets.length === 0) return t('ks.sweep.plan_empty', { n })
  const list = plan.targets
    .map((tr, i) =>
      isRestTarget(plan, i)
        ? t('ks.sweep.plan_target_rest', { from: shown(tr.price.min), to: shown(tr.price.max) })
        : t('ks.sweep.plan_target', {
            from: shown(tr.price.min),
            to: shown(tr.price.max),
            sizeFrom: shown(tr.size.min),
            sizeTo: shown(tr.size.max),
          }),
    )
    .join(', ')
  return t('ks.sweep.plan_label', { n, list })
}

function badRange(r: Range): boolean {
  const min = num(r.min)
  const max = num(r.max)
  const step = num(r.step)
  return min === null || max === null || step === null || !(min > 0) || max < min || !(step > 0)
}

/** The first problem among the plans, or "". */
export function planProblem(plans: TargetPlan[]): string {
  for (const [pi, plan] of plans.entries()) {
    const n = pi + 1
    for (const [ti, tr] of plan.targets.entries()) {
      if (badRange(tr.price)) return t('ks.sweep.bad.level', { n, target: ti + 1 })
      if (!isRestTarget(plan, ti) && badRange(tr.size)) return t('ks.sweep.bad.share', { n, target: ti + 1 })
    }
    if (plan.targets.length > 0 && planVariants(plan) <= MAX_EXPANDED_VARIANTS && planTargetSets(plan).length === 0) {
      return t(plan.rest ? 'ks.sweep.bad.plan_rest' : 'ks.sweep.bad.plan_sum', { n })
    }
  }
  const sum = totalVariants(plans)
  if (sum > MAX_PLAN_SETS) return tPlural('ks.sweep.bad.sets', sum, { n: formatNumber(sum), max: formatNumber(MAX_PLAN_SETS) })
  return ''
}

export function addTarget(plan: TargetPlan): void {
  if (plan.targets.length >= MAX_PLAN_TARGETS) return
  const last = plan.targets[plan.targets.length - 1]
  const start = last ? (num(last.price.max) ?? 0) + 0.5 : 0
  plan.targets.push({
    price: { min: Math.round(start * 100) / 100, max: Math.round((start + 1) * 100) / 100, step: 0.5 },
    size: { min: 30, max: 50, step: 10 },
  })
}

export function addPlan(plans: TargetPlan[]): void {
  if (plans.length < MAX_PLANS) plans.push({ rest: true, targets: [] })
}

const newTargetRanges = (): TargetRange => ({ price: { min: 0, max: 1, step: 0.5 }, size: { min: 30, max: 50, step: 10 } })

function readTargets(value: unknown): TargetRange[] {
  if (!Array.isArray(value)) return []
  const out: TargetRange[] = []
  for (const x of value) {
    if (!x || typeof x !== 'object' || Array.isArray(x)) continue
    const base = newTargetRanges()
    const stored = x as Record<string, unknown>
    out.push({ price: readRangeOver(base.price, stored.price), size: readRangeOver(base.size, stored.size) })
  }
  return out.slice(0, MAX_PLAN_TARGETS)
}

/**
 * A stored plan list, read element by element: an older record kept a plan as a bare list of
 * targets; an element that is neither a list nor a plan is passed over, and so is a target that
 * is not an object. Null when nothing of it can be read, so that the defaults stay.
 */
export function readPlans(value: unknown): TargetPlan[] | null {
  if (!Array.isArray(value)) return null
  const plans: TargetPlan[] = []
  for (const p of value) {
    if (Array.isArray(p)) plans.push({ rest: true, targets: readTargets(p) })
    else if (p && typeof p === 'object') {
      const plan = p as Record<string, unknown>
      plans.push({ rest: typeof plan.rest === 'boolean' ? plan.rest : true, targets: readTargets(plan.targets) })
    }
  }
  if (plans.length === 0 && value.length > 0) return null
  return plans.slice(0, MAX_PLANS)
}
