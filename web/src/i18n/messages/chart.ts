import type { PairTree } from './build'

export const CHART_MESSAGES: PairTree = {
  chart: {
    pick_symbol: ['Выбрать символ', 'Pick a symbol'],
    asset: ['Актив', 'Asset'],
    candle_series: [
      'Ряд свечей: по нему считаются средняя, границы и пересечения',
      'Candle series: the average, the bounds and the crossings are computed on it',
    ],
    candles_plain: ['Обычные', 'Regular'],
    ohlc: { o: ['О', 'O'], h: ['Н', 'H'], l: ['Л', 'L'], c: ['З', 'C'] },
    reload: ['Перезагрузить свечи с биржи', 'Reload the candles from the exchange'],
    offline: ['нет связи', 'no link'],
    to_latest: ['К последней свече', 'To the latest candle'],
  },
}
