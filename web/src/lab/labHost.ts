// Where the lab and its report hand a configuration on: the start dialog for trading and the
// sweep form for sweeping live in other screens, which register their openers here.
type Handler = (payload: Record<string, unknown>) => void

export const labHost: { trade: Handler; sweep: Handler } = {
  trade: () => undefined,
  sweep: () => undefined,
}
