import type { PairTree } from './build'

export const COINS_MESSAGES: PairTree = {
  tabs: {
    name: {
      active: { long: ['Активные', 'Active'], short: ['Активные', 'Active'] },
      trades: { long: ['Журнал сделок', 'Trade journal'], short: ['Сделки', 'Trades'] },
      sweep: { long: ['Подбор параметров', 'Parameter sweep'], short: ['Подбор', 'Sweep'] },
      lab: { long: ['Лаборатория', 'Lab'], short: ['Лаба', 'Lab'] },
    },
  },
}
