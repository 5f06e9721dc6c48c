export function calcJob(id: number, extra?: Record<string, unknown>): Record<string, unknown> & { id: number }
export const READY: Record<string, unknown> & { entry: unknown }
export const REFUSALS: Array<{ outcome: 'refused'; kind: string; [field: string]: unknown }>
export const DAY: number
