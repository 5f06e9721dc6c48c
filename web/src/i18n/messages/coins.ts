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
  entry: {
    field_of: ['{field} · {tf}', '{field} · {tf}'],
    coin_tf_option: ['{tf} — как у монеты', '{tf} — same as coin'],
    window_of: ['за {tfs}', 'over {tfs}'],
    group: ['{name} · {tfs}', '{name} · {tfs}'],
    nth: ['{name} №{n}', '{name} #{n}'],
    window: ['Окно', 'Window'],
    condition: ['Условие', 'Condition'],
    below: ['ниже', 'below'],
    above: ['выше', 'above'],
    limit: ['{n} из {max}', '{n} of {max}'],
    limit_hint: ['Не больше {max} фильтров', 'No more than {max} filters'],
  },
  dump: {
    window_minutes: ['последнюю минуту | последние {n} минуты | последние {n} минут', 'the last minute | the last {n} minutes'],
    window_hours: ['последний час | последние {n} часа | последние {n} часов', 'the last hour | the last {n} hours'],
    window_chosen: ['выбранное окно', 'the chosen window'],
    short_hint: [
      'Вход, когда цена опустилась на заданный процент ниже самой высокой цены за {window}. Проверяется каждую минуту.',
      'Enter when the price falls the set percentage below the highest price over {window}. Checked every minute.',
    ],
    long_hint_1: [
      'DUMP ловит резкое падение. Каждую минуту терминал берёт самую высокую цену за {window} и сравнивает с текущей. Если текущая ниже на заданный процент или больше — сделка открывается сразу, не дожидаясь закрытия свечи.',
      'DUMP catches a sharp fall. Every minute the terminal takes the highest price over {window} and compares it with the current one. If the current price is lower by the set percentage or more, the trade opens right away, without waiting for the candle to close.',
    ],
    long_hint_2: [
      'Пример: порог 2%, самая высокая цена за {window} — 100, цена опустилась до 98 — вход.',
      'Example: threshold 2%, the highest price over {window} is 100, the price drops to 98, and that is an entry.',
    ],
    long_hint_3: [
      'Если выбраны и другие фильтры, вход будет только когда согласны все.',
      'If other filters are on too, the entry happens only when all of them agree.',
    ],
  },
  start: {
    problem: {
      range: ['«{field}» — от {min} до {max}.', '“{field}” must be from {min} to {max}.'],
    },
    field: {
      orders: ['Ордеров', 'Orders'],
      coverage: ['Глубина сетки', 'Grid depth'],
      multiplier: ['Множитель', 'Multiplier'],
      offset: ['Смещение', 'Offset'],
      power: ['Степень', 'Power'],
      period: ['Период', 'Period'],
      rsi_period: ['RSI период', 'RSI period'],
      rsi_below: ['Вход при RSI', 'Enter when RSI'],
      macd_fast: ['MACD быстрая', 'MACD fast'],
      macd_slow: ['MACD медленная', 'MACD slow'],
      macd_signal: ['MACD сигнальная', 'MACD signal'],
      macd_hist: ['MACD порог', 'MACD threshold'],
      stoch_k: ['Stochastic период', 'Stochastic period'],
      stoch_smooth: ['Stochastic сглаживание', 'Stochastic smoothing'],
      stoch_below: ['Вход при %K', 'Enter when %K'],
      sma_period: ['SMA период', 'SMA period'],
      roc_period: ['RoC период', 'RoC period'],
      roc_below: ['Вход при RoC', 'Enter when RoC'],
      atr_period: ['ATR% период', 'ATR% period'],
      atr_below: ['Порог ATR%', 'ATR% level'],
      dump: ['DUMP', 'DUMP'],
      turtle_period: ['Turtle Zone период', 'Turtle Zone period'],
      turtle_amp: ['Turtle Zone ширина', 'Turtle Zone width'],
      adx_entry_period: ['ADX период', 'ADX period'],
      adx_entry: ['Вход при ADX', 'Enter when ADX'],
    },
  },
  lab: {
    entry_stoch: ['Стох {k}<{entry}', 'Stoch {k}<{entry}'],
    entry_stoch_tf: ['Стох {tf} {k}<{entry}', 'Stoch {tf} {k}<{entry}'],
    entry_dump_window: ['DUMP {pct}% за {tf}', 'DUMP {pct}% over {tf}'],
  },
}
