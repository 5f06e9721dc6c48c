import type { PairTree } from './build'

// The second strategy's sweep form and results.
export const KS_MESSAGES: PairTree = {
  ks: {
    sweep: {
      title: ['Подбор параметров — Kestravel', 'Parameter sweep — Kestravel'],
      instrument: ['Инструмент', 'Instrument'],
      coin: ['Монета', 'Coin'],
      timeframe: ['Таймфрейм', 'Timeframe'],
      date_from: ['С', 'From'],
      date_to: ['По', 'To'],
      budget: ['Бюджет, USDT', 'Budget, USDT'],
      leverage: ['Плечо', 'Leverage'],
      deposit: ['Депозит', 'Deposit'],
      holdout: ['Проверка, % окна', 'Holdout, % of the window'],
      sides: ['Стороны', 'Sides'],
      candles: ['Свечи', 'Candles'],
      line_type: ['Линия', 'Line'],
      buffer_logic: ['Вход из буфера', 'Entry from the buffer'],
      axes: ['Оси перебора', 'Sweep axes'],
      axis: {
        sma_period: ['Период линии', 'Line period'],
        band_pct: ['Буфер, %', 'Buffer, %'],
        stop_pct: ['Стоп, %', 'Stop, %'],
      },
      step: ['шаг', 'step'],
      combos: ['Комбинаций:', 'Combinations:'],
      reset: ['Сбросить', 'Reset'],
      launch: ['Запустить подбор', 'Start the sweep'],
      queuing: ['Ставим в очередь…', 'Queuing…'],
      axis_values: ['{n} значение | {n} значения | {n} значений', '{n} value | {n} values'],
      server_hint: ['Считает сервер — терминал можно закрыть.', 'The server does the counting, the terminal can be closed.'],
      holdout_hint: [
        'Свежая часть истории не участвует в поиске. Лучшие строки потом прогоняются по ней дальше — вместе с позицией, если она была открыта на границе, — так видно, работала конфигурация или была подогнана под шум. Ноль отключает проверку.',
        'The fresh part of the history takes no part in the search. The best rows are then run on through it, together with a position still open at the boundary, which shows whether a configuration worked or was fitted to noise. Zero turns the holdout off.',
      ],
      line_hint: [
        'SMA — простая скользящая средняя. HMA — средняя Халла: быстрее реагирует на разворот. Каждая отмеченная линия удваивает число комбинаций.',
        'SMA is a simple moving average. HMA is the Hull moving average: it reacts to a turn faster. Every line you tick doubles the number of combinations.',
      ],
      buffer_flip_hint: [
        'Сделка открывается только против стороны, где цена была до этого: повторный выход в ту же сторону пропускается — после стопа, целей и закрытия тоже. Так же торгует монета.',
        'A trade opens only against the side the price was on before: a repeated exit to the same side is skipped, after a stop, targets and a close as well. A live coin trades the same way.',
      ],
      buffer_any_hint: [
        'Сделка открывается на каждом выходе цены из буфера, в любую сторону.',
        'A trade opens on every exit of the price from the buffer, in either direction.',
      ],
      target_sets: ['Наборы целей', 'Target sets'],
      level: ['уровень', 'level'],
      share: ['доля', 'share'],
      rest: ['остаток', 'remainder'],
      rest_toggle: ['Последняя цель забирает остаток', 'The last target takes the remainder'],
      add_target: ['+ цель', '+ target'],
      add_plan: ['+ план', '+ plan'],
      drop_plan: ['Убрать план', 'Remove the plan'],
      drop_target: ['Убрать цель', 'Remove the target'],
      plan_empty: ['План {n}: без целей', 'Plan {n}: no targets'],
      plan_label: ['План {n}: {list}', 'Plan {n}: {list}'],
      plan_target: ['{from}–{to}% на {sizeFrom}–{sizeTo}%', '{from}–{to}% for {sizeFrom}–{sizeTo}%'],
      plan_target_rest: ['{from}–{to}% на остаток', '{from}–{to}% for the remainder'],
      plan_variants: ['{n} вариант | {n} варианта | {n} вариантов', '{n} variant | {n} variants'],
      plans_hint: [
        'План без целей — законный участник перебора: он отвечает на вопрос «а что если выходить только по сигналу или стопу». Цели внутри набора упорядочиваются по уровню, поэтому пересекающиеся диапазоны ничего не теряют — они дают другое распределение долей.',
        'A plan with no targets is a legitimate entrant: it answers the question “what if the exit were only a signal or the stop”. Targets inside a set are ordered by level, so overlapping ranges lose nothing, they simply give a different spread of shares.',
      ],
      bad: {
        symbol: ['Укажите монету.', 'Enter a coin.'],
        budget: ['Укажите бюджет.', 'Enter a budget.'],
        leverage: ['Плечо — от 1 до 10.', 'Leverage is 1 to 10.'],
        period_min: ['Период — не меньше 2.', 'The period is at least 2.'],
        period_max: ['Период — не больше 5000.', 'The period is at most 5000.'],
        line: ['Отметьте хотя бы один тип линии.', 'Tick at least one line type.'],
        band: ['Буфер не может быть отрицательным.', 'The buffer cannot be negative.'],
        stop: [
          'Стоп должен быть больше нуля на всей оси: иначе в переборе окажутся комбинации без ограничителя убытка.',
          'The stop must be above zero across the whole axis, otherwise the sweep would hold combinations with no limit on a loss.',
        ],
        side: ['Отметьте хотя бы одну сторону.', 'Tick at least one side.'],
        candles: ['Отметьте хотя бы один ряд свечей.', 'Tick at least one candle series.'],
        empty: ['Сетка пуста — проверьте диапазоны осей.', 'The grid is empty, check the axis ranges.'],
        too_many: ['{n} комбинация — слишком много. Сузьте оси. | {n} комбинации — слишком много. Сузьте оси. | {n} комбинаций — слишком много. Сузьте оси.', '{n} combination is too many. Narrow the axes. | {n} combinations is too many. Narrow the axes.'],
        level: ['План {n}, цель {target}: проверьте диапазон уровня.', 'Plan {n}, target {target}: check the level range.'],
        share: ['План {n}, цель {target}: проверьте диапазон доли.', 'Plan {n}, target {target}: check the share range.'],
        plan_rest: [
          'План {n} не даёт ни одного набора: доли первых целей уже забирают всю позицию.',
          'Plan {n} gives no sets at all: the shares of the first targets already take the whole position.',
        ],
        plan_sum: [
          'План {n} не даёт ни одного набора: доли в сумме больше позиции.',
          'Plan {n} gives no sets at all: the shares add up to more than the position.',
        ],
        sets: [
          'Планы дают {n} набор — больше предела в {max}. Сузьте диапазоны целей. | Планы дают {n} набора — больше предела в {max}. Сузьте диапазоны целей. | Планы дают {n} наборов — больше предела в {max}. Сузьте диапазоны целей.',
          'The plans give {n} set, over the limit of {max}. Narrow the target ranges. | The plans give {n} sets, over the limit of {max}. Narrow the target ranges.',
        ],
      },
    },
    res: {
      title: ['Результаты — Kestravel', 'Results — Kestravel'],
      counts: ['{shown} из {total}', '{shown} of {total}'],
      buffer: ['буфер:', 'buffer:'],
      empty: ['Ни одной строки под эти фильтры.', 'Not a single row matches these filters.'],
      no_targets: ['нет', 'none'],
      col: {
        line: ['Линия', 'Line'],
        sma: ['Период', 'Period'],
        band: ['Буфер', 'Buffer'],
        stop: ['Стоп', 'Stop'],
        sides: ['Стороны', 'Sides'],
        candles: ['Свечи', 'Candles'],
        targets: ['Цели', 'Targets'],
        return: ['Доход', 'Return'],
        trades: ['Сделок', 'Trades'],
        win: ['Прибыльных', 'Win rate'],
        dd: ['Просадка', 'Drawdown'],
        pf: ['PF', 'PF'],
        liq: ['До ликв.', 'To liq.'],
        margin: ['Маржа', 'Margin'],
        lot: ['Лот', 'Lot'],
        oos: ['Проверка', 'Holdout'],
      },
      sides: {
        both: ['обе', 'both'],
        long_only: ['лонг', 'long'],
        short_only: ['шорт', 'short'],
      },
      oos_hint: [
        'Доход на свежей части истории, которую поиск не видел. Позиция, открытая на границе, переходит в проверку и считается в ней. Проверяются только лучшие строки подбора.',
        'Return on the fresh part of the history, which the search never saw. A position open at the boundary carries over into the holdout and counts there. Only the best rows of a sweep are checked.',
      ],
      margin_hint: [
        'Сколько входов пропущено: на маржу и резерв комиссий не хватило свободных денег.',
        'Entries skipped: the free funds did not cover the margin and the fee reserve.',
      ],
      lot_hint: [
        'Ордера меньше минимума биржи: сколько входов пропущено / у скольких позиций не встала цель. Объёмы — по правилам Bybit: {rules}.',
        'Orders below the exchange minimum: entries skipped / positions where a target was not placed. Sizes follow the Bybit rules: {rules}.',
      ],
      old_holdout: [
        'Проверка этого подбора посчитана по прежним правилам: она начиналась без позиции, открытой на границе участков. Чтобы проверка её учла, запустите подбор заново.',
        'This sweep’s holdout was computed under the previous rules: it started without the position open at the boundary. Run the sweep again for the holdout to include it.',
      ],
    },
  },
}

// The side, candle, first-entry and configuration-row texts this form shows are the coin
// forms' own (start.* and tabs.config.*), so it adds none of them here.
export const KS_SHARED_MESSAGES: PairTree = {}

export const KS_TABS_MESSAGES: PairTree = {}

export const KS_SWEEP_MESSAGES: PairTree = {
  sweep: {
    form: {
      deposit_min: [
        'Чтобы все ордера встали, на счёте нужно не меньше {amount} {quote}: маржа плюс резерв комиссий.',
        'For all orders to be placed, the account needs at least {amount} {quote}: the margin plus the fee reserve.',
      ],
    },
    results: {
      only_profit: ['только прибыльные', 'profitable only'],
      min_trades: ['сделок не меньше', 'trades at least'],
    },
  },
}
