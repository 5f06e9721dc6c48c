// The header's connection rows: one per exchange connection with its balance, coins and
// trouble, built from what the terminal knows.
import { t, tPlural } from '../i18n'
import { errorTextOr } from '../bridge'
import { exchangeName } from '../format/timeframes'
import { compareVersions } from '../format/versions'
import { isDemoMode, MAX_CONNECTIONS, modeLabelKey, MULTI_CONNECTION_VERSION } from '../settings/connections'
import type { ConnectionView } from '../bridge/records'
import type { AccountBalance, ExchangeKeysStatus } from '../bridge/tradingRecords'

export interface AccountRow {
  id: number
  exchange: string
  exchangeLabel: string
  name: string
  mode: string
  demo: boolean
  configured: boolean
  equity: number | null
  quote: string
  coins: number
  trouble: string
  failure: string
}

export const EMPTY_ROW: AccountRow = {
  id: 0,
  exchange: '',
  exchangeLabel: '',
  name: '',
  mode: '',
  demo: false,
  configured: false,
  equity: null,
  quote: '',
  coins: 0,
  trouble: '',
  failure: '',
}

export interface RowSources {
  connections: ConnectionView[]
  current: number
  exchange: string
  quoteAsset: string
  keysStatus: Record<number, ExchangeKeysStatus>
  balances: Record<number, AccountBalance | null>
  alarmsOf: (id: number) => number
  countOf: (id: number) => number
  currentCoins: number
}

export function troubleOf(status: ExchangeKeysStatus | undefined, alarms: number): string {
  if (status?.keys_unreadable) return t('terminal.account.keys_unreadable')
  if (status?.configured && status.agent_rejected) return t('terminal.account.key_rejected')
  if (alarms > 0) return t('terminal.account.attention', alarms)
  return ''
}

export function accountRows(src: RowSources): AccountRow[] {
  const several = src.connections.length > 1
  const list: ConnectionView[] =
    src.connections.length > 0
      ? src.connections
      : [
          {
            id: 0,
            exchange: src.exchange as ConnectionView['exchange'],
            mode: (src.balances[src.current]?.mode ?? '') as ConnectionView['mode'],
            account: null,
            label: null,
            primary: true,
            quote_asset: src.quoteAsset,
          },
        ]
  return list.map((c) => {
    const balance = src.balances[c.id] ?? null
    const reason = balance ? errorTextOr(balance.refusal, balance.error) : ''
    return {
      id: c.id,
      exchange: c.exchange,
      exchangeLabel: exchangeName(c.exchange),
      name: several ? (c.label ?? '').trim() : '',
      mode: c.mode ? t(modeLabelKey(c)) : '',
      demo: isDemoMode(c),
      configured: balance?.configured ?? false,
      equity: balance?.equity ?? null,
      quote: c.quote_asset || src.quoteAsset,
      coins: several ? src.countOf(c.id) : src.currentCoins,
      trouble: troubleOf(src.keysStatus[c.id], src.alarmsOf(c.id)),
      failure: reason ? t('terminal.balance_failed', { reason }) : '',
    }
  })
}

export function addBlockOf(rows: number, daemonVersion: string): string {
  if (rows >= MAX_CONNECTIONS) return tPlural('terminal.account.limit', MAX_CONNECTIONS, { max: MAX_CONNECTIONS })
  if (daemonVersion && compareVersions(daemonVersion, MULTI_CONNECTION_VERSION) < 0) return t('terminal.account.update_server')
  return ''
}
