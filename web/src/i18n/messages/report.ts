import type { PairTree } from './build'

// The backtest report screen: its view, summary, journal, date window and lot texts.
export const REPORT_MESSAGES: PairTree = {
  report: {
    stage_queueing: ['постановка', 'queueing'],
    bad: {
      budget: ['Укажите бюджет больше нуля.', 'Enter a budget above zero.'],
      dates: ['Проверьте даты.', 'Check the dates.'],
      gone: [
        'Сервер уже не помнит этот расчёт (его вытеснил другой или сервер перезапускался). Пересчитайте.',
        'The server no longer remembers this run (another one pushed it out, or the server restarted). Recalculate.',
      ],
    },
    view: {
      aria: ['Отчёт по настройке', 'Configuration report'],
      bars: ['{n} свечей', '{n} candles'],
      unfinished: ['Заполните числом: {list}', 'Fill with numbers: {list}'],
      trade_wait: ['Сначала дождитесь расчёта.', 'Wait for the run to finish first.'],
      trade_dirty: [
        'Параметры изменены после расчёта — пересчитайте, чтобы торговать тем, что видите.',
        'The parameters changed after the run, recalculate to trade what you see.',
      ],
      trade_hint: [
        'Открыть окно запуска с этими параметрами — бюджет укажете сами',
        'Open the start window with these parameters; the budget is yours to set',
      ],
      opening: ['Открываем окно запуска…', 'Opening the start window…'],
      save_dirty: ['Параметры изменены после расчёта — сначала пересчитайте.', 'The parameters changed after the run, recalculate first.'],
      save_reinvest: ['Расчёт с реинвестицией в Лабораторию не сохраняется.', 'A run with reinvest is not saved to the Lab.'],
      save_hint: ['Сохранить настройку и её результат в Лабораторию', 'Save the configuration and its result to the Lab'],
      lab_error: ['Не удалось проверить Лабораторию: {message}', 'Could not check the Lab: {message}'],
      lab_checking: ['Проверяем Лабораторию…', 'Checking the Lab…'],
      lab_present: ['Сохранено', 'Saved'],
      lab_present_hint: ['Настройка уже есть в вашей Лаборатории', 'This configuration is already in your Lab'],
      lab_save: ['В Лабораторию', 'To the Lab'],
      no_source: ['Нет настройки', 'No configuration'],
      to_sweep: ['В подбор', 'To sweep'],
      to_sweep_hint: [
        'Открыть подбор с этими параметрами: диапазоны для перебора задаёте сами, запуск вручную',
        'Open a sweep with these exact parameters: you set the ranges to sweep and start it by hand',
      ],
      running: [
        'Считаем на сервере. Первый расчёт по монете может занять несколько минут: сервер скачивает историю с Bybit.',
        'Running on the server. The first run for a coin can take several minutes, because the server downloads the history from Bybit.',
      ],
      cancelled: [
        'Расчёт остановлен. Нажмите «Пересчитать», когда будете готовы.',
        'The run was stopped. Press “Recalculate” when you are ready.',
      ],
    },
    side: {
      stale: ['Параметры изменены — пересчитайте.', 'Parameters changed — recalculate.'],
      run: ['Пересчитать', 'Recalculate'],
      stop: ['Остановить', 'Stop'],
      reset: ['Вернуть', 'Reset'],
      from: ['От', 'From'],
      to: ['До', 'To'],
      deposit: ['Депозит', 'Deposit'],
      deposit_hint: ['Пусто — равен бюджету', 'Empty means equal to the budget'],
    },
    journal: {
      no_losses: ['нет убытков', 'no losses'],
      target_no: ['цель {no}', 'target {no}'],
      open_mark: ['{net} откр.', '{net} open'],
      exit: {
        tp: ['тейк', 'take'],
        tp_at_close: ['тейк по закрытию', 'take on the close'],
        trail: ['трейлинг', 'trailing'],
        trail_at_close: ['трейлинг по закрытию', 'trailing on the close'],
        liquidation: ['ликвидация', 'liquidation'],
      },
      ks_exit: {
        flip: ['разворот', 'reversal'],
        stop: ['стоп', 'stop'],
        target: ['цель', 'target'],
        forbidden: ['встречный сигнал', 'opposite signal'],
        end: ['не закрыта к концу периода', 'not closed by the end of the period'],
        liquidation: ['ликвидация', 'liquidation'],
      },
    },
    trades: {
      title: ['Журнал сделок', 'Trade journal'],
      side: ['Сторона', 'Side'],
      entry: ['Вход', 'Entry'],
      entry_price: ['Цена входа', 'Entry price'],
      exit: ['Выход', 'Exit'],
      exit_price: ['Цена выхода', 'Exit price'],
      qty: ['Объём', 'Size'],
      how_closed: ['Закрыта', 'Closed by'],
      time: ['Время', 'Time'],
      result: ['Результат', 'Result'],
      first_order: ['Первый ордер', 'First order'],
      average: ['Средняя', 'Average'],
      orders: ['Ордера', 'Orders'],
      show_on_chart: ['Показать на графике', 'Show on the chart'],
      cut: [
        'Встало ордеров: {placed} из {orders} — на остальные не хватило маржи',
        'Orders placed: {placed} of {orders} — the margin did not cover the rest',
      ],
      empty: [
        'За период ни одной сделки: условия входа ни разу не сошлись. Попробуйте период длиннее или мягче фильтры входа.',
        'Not a single trade over the period: the entry conditions never met. Try a longer period or milder entry filters.',
      ],
      empty_ks: [
        'За период ни одной сделки: цена ни разу не вышла из буфера так, как требует логика входа. Попробуйте период длиннее, буфер уже или логику «Любой сигнал».',
        'Not a single trade over the period: the price never left the buffer the way the entry logic needs. Try a longer period, a narrower buffer, or the “Any signal” logic.',
      ],
      more: ['Показать ещё {n} из {rest}', 'Show {n} more of {rest}'],
    },
    sum: {
      title: ['Сводка', 'Summary'],
      return: ['Доходность', 'Return'],
      per_month: ['В месяц', 'Per month'],
      pnl: ['Чистый PnL', 'Net PnL'],
      equity: ['Капитал', 'Equity'],
      drawdown: ['Просадка', 'Drawdown'],
      liquidation: ['Ликвидация', 'Liquidation'],
      liq_dist: ['До ликвидации', 'To liquidation'],
      peak_load: ['Пиковая загрузка', 'Peak load'],
      recovery: ['Фактор восстановления', 'Recovery factor'],
      trades: ['Сделок', 'Trades'],
      win_rate: ['Прибыльных', 'Win rate'],
      profit_factor: ['Профит-фактор', 'Profit factor'],
      avg_win_loss: ['Средняя сделка', 'Average trade'],
      best_worst: ['Лучшая / худшая', 'Best / worst'],
      avg_time: ['Средняя длительность', 'Average duration'],
      long_short: ['Лонг / шорт', 'Long / short'],
      margin: ['Маржа', 'Margin'],
      lot: ['Правила лота', 'Lot rules'],
      skipped: ['пропущено', 'skipped'],
      cut: ['не целиком', 'in part'],
      targets_cut: ['без части целей', 'missing targets'],
      margin_ok: ['хватало', 'enough'],
      margin_short: ['не хватало', 'short'],
      lot_ok: ['всё принято', 'all accepted'],
      lot_refused: ['были отказы', 'refusals'],
      equity_start: ['старт {amount}', 'start {amount}'],
      equity_open: ['плавающий {net} {quote} не включён', 'the floating {net} {quote} is not counted'],
      liq_price: ['по цене {price}', 'at {price}'],
      liq_rate: ['поддерживающая маржа {rate}%', 'maintenance margin {rate}%'],
      mmr_fallback: ['ставка биржи недоступна, взято 0,5%', 'exchange rate unavailable, 0.5% used'],
      spot_na: ['На споте не применяется.', 'Not applicable on spot.'],
      peak_orders: ['{filled} из {orders} ордеров сетки', '{filled} of {orders} grid orders'],
      trades_open: ['1 позиция открыта', '1 position open'],
      longest: ['самая долгая {duration}', 'the longest {duration}'],
      stopped: ['по стопу закрыто {n}', '{n} closed by the stop'],
      lot_fallback: ['Биржа не ответила о правилах лота — объёмы не округлялись.', 'The exchange did not respond about the lot rules — sizes were not rounded.'],
      lot_none: ['Посчитано без правил лота биржи.', 'Computed without the exchange lot rules.'],
      truncated: [
        'Сделок {total} — в журнале и на графике последние {shown}. Сводка посчитана по всем.',
        '{total} trades, with the last {shown} in the journal and on the chart. The summary counts them all.',
      ],
      group: {
        risk: ['Риск', 'Risk'],
        trades: ['Сделки', 'Trades'],
        exec: ['Исполнение', 'Execution'],
        risk_info: ['Насколько глубоко проседал счёт и как близко подходила ликвидация.', 'How deep the account fell and how close liquidation came.'],
        trades_info: ['Как вели себя отдельные сделки.', 'How individual trades behaved.'],
        exec_info: ['Что не прошло бы на настоящей бирже: нехватка маржи и правила лота.', 'What a real exchange would not have accepted: margin shortfall and lot rules.'],
      },
      info: {
        return: ['Чистый PnL к стартовому капиталу, за весь период.', 'Net PnL against the starting capital, over the whole period.'],
        per_month: ['Доходность, разделённая на число месяцев от первой свечи до конца периода.', 'Return divided by the number of months from the first candle to the end of the period.'],
        per_month_liq: ['После ликвидации в месяц не пересчитывается.', 'Not converted to a monthly figure after a liquidation.'],
        pnl: ['Итог всех закрытых сделок за период, в валюте счёта.', 'The result of all closed trades in the period, in the account currency.'],
        equity: ['Стартовый капитал плюс чистый PnL.', 'Starting capital plus net PnL.'],
        equity_open: ['Результат позиции, открытой к концу периода, сюда не входит.', 'The result of a position still open at the end of the period is not included.'],
        drawdown_grid: [
          'Самое глубокое падение капитала от пика. Считается по рынку, с открытой сеткой.\nШкала — от 0 до 100%.',
          'The deepest fall of capital from a peak. Measured at market, with the grid open.\nThe scale runs from 0 to 100%.',
        ],
        drawdown_ks: [
          'Самое глубокое падение капитала от пика. Считается по рынку, с открытой позицией.\nШкала — от 0 до 100%.',
          'The deepest fall of capital from a peak. Measured at market, with the position open.\nThe scale runs from 0 to 100%.',
        ],
        liquidation: ['Цена дошла до ликвидации, депозит потерян.', 'The price reached liquidation and the deposit was lost.'],
        liq_dist: [
          'Самое малое расстояние от цены до цены ликвидации за весь период. До 10% — мало, до 25% — умеренно.\nШкала — от 0 до 100%: красная зона до 10%, жёлтая до 25%.',
          'The smallest distance from the price to the liquidation price over the whole period. Under 10% is small, under 25% is moderate.\nThe scale runs from 0 to 100%: red zone up to 10%, yellow up to 25%.',
        ],
        peak_load: [
          'Наибольшая доля бюджета, вложенная в позицию за один цикл.\nЯчейки — ордера сетки, закрашены исполненные в этом цикле.',
          'The largest share of the budget put into a position within one cycle.\nCells are the grid orders; the filled ones were executed in that cycle.',
        ],
        recovery: [
          'Во сколько раз чистый PnL больше самой глубокой просадки. От 1,5 — хорошо.\nЧерта посередине шкалы — 1,5.',
          'How many times net PnL exceeds the deepest drawdown. 1.5 and above is good.\nThe line in the middle of the scale is 1.5.',
        ],
        trades: ['Закрытые сделки за период.', 'Closed trades in the period.'],
        trades_ks: ['Цели закрывают позицию долями — каждая доля считается отдельной сделкой.', 'The targets close the position in shares, and every share counts as its own trade.'],
        win_rate: [
          'Доля сделок, закрытых в плюс.\nЗелёное на шкале — сделки в плюс, красное — в минус.',
          'The share of trades closed in profit.\nGreen on the scale is winning trades, red is losing ones.',
        ],
        profit_factor: [
          'Сумма прибыльных сделок, делённая на сумму убыточных. Больше 1 — в плюсе.\nПод названием — обе суммы; на шкале красная полоса — убыточные, зелёная — прибыльные.',
          'The sum of winning trades divided by the sum of losing ones. Above 1 means profit.\nBoth sums are under the name; on the scale the red bar is losses, the green one is profits.',
        ],
        avg_win_loss: [
          'Средний результат прибыльной и убыточной сделки.\nВлево от черты — убыток, вправо — профит.',
          'The average result of a winning and of a losing trade.\nLeft of the line is a loss, right is a profit.',
        ],
        best_worst: [
          'Самая прибыльная и самая убыточная сделка за период.\nВерхняя полоса — худшая сделка, нижняя — лучшая.',
          'The most profitable and the least profitable trade of the period.\nThe top bar is the worst trade, the bottom one the best.',
        ],
        avg_time: [
          'Сколько в среднем длится сделка — от первого ордера до выхода.\nПолоса — средняя сделка против самой долгой.',
          'How long a trade lasts on average, from the first order to the exit.\nThe bar is the average trade against the longest one.',
        ],
        long_short: ['Сколько позиций открыто в лонг и в шорт.\nСинее — лонг, лиловое — шорт.', 'How many positions were opened long and short.\nBlue is long, purple is short.'],
        margin: ['Сколько входов пропущено и сколько сеток выставлено не целиком: не хватило маржи.', 'How many entries were skipped and how many grids were placed in part: margin ran short.'],
        margin_ks: ['Сколько входов пропущено: на них не хватило маржи.', 'How many entries were skipped because margin ran short.'],
        lot: [
          'Ордера, которые биржа не приняла бы по правилам лота: объём кратен шагу и не меньше минимума. Такие входы пропущены, сетки выставлены не целиком.',
          'Orders the exchange would have refused under its lot rules: the size must be a multiple of the step and not below the minimum. Such entries are skipped, grids are placed in part.',
        ],
        lot_ks: [
          'Ордера, которые биржа не приняла бы по правилам лота: объём кратен шагу и не меньше минимума. Такие входы пропущены, позиции открыты без части целей.',
          'Orders the exchange would have refused under its lot rules: the size must be a multiple of the step and not below the minimum. Such entries are skipped, positions open without some targets.',
        ],
      },
    },
  },
  window: {
    both_dates: ['Укажите обе даты.', 'Set both dates.'],
    to_future: ['Дата «До» не может быть в будущем.', 'The “to” date cannot be in the future.'],
    from_after_to: ['Дата «От» должна быть раньше даты «До».', 'The “from” date must come before the “to” date.'],
    too_short: ['Окно короче {days} дней.', 'The window is shorter than {days} days.'],
  },
  lot: {
    rules: ['шаг {step}, не меньше {min}', 'step {step}, at least {min}'],
    notional: ['ордер от {notional} {quote}', 'order from {notional} {quote}'],
  },
}

// Texts the report needs in namespaces that other screens share.
export const REPORT_SHARED_MESSAGES: PairTree = {
  share: {
    button: ['Поделиться', 'Share'],
    button_hint: ['Получить ссылку на эту настройку: по ней виден результат', 'Get a link to this configuration: it shows the result'],
    only_zorvan: ['Ссылки пока доступны только для настроек Zorvan', 'Links are available for Zorvan configurations only for now'],
    not_ready: ['Сначала дождитесь расчёта', 'Wait for the calculation to finish first'],
    no_reinvest: [
      'Расчётом с реинвестицией поделиться нельзя: по ссылке настройка считается на постоянном бюджете, как в Лаборатории',
      'A run with reinvestment cannot be shared: a link is calculated on a fixed budget, like the Lab',
    ],
    no_trades: ['В расчёте нет сделок — показывать нечего', 'The run has no trades, so there is nothing to show'],
    import: {
      bad_timeframe: ['У настройки неизвестный таймфрейм. Обновите терминал.', 'The configuration has an unknown timeframe. Update the terminal.'],
    },
  },
  start: {
    target_no: ['Цель {no}', 'Target {no}'],
    saving: ['Сохраняем…', 'Saving…'],
  },
  sweep: {
    form: { deposit_below: ['Депозит не может быть меньше маржи.', 'The deposit cannot be below the margin.'] },
  },
  ks: {
    bad: {
      leverage: ['Плечо для Kestravel — от 1 до {max}.', 'Leverage for Kestravel is 1 to {max}.'],
      stop_negative: ['Стоп не может быть отрицательным.', 'The stop cannot be negative.'],
      too_many_targets: ['Целей по прибыли не больше {max}.', 'No more than {max} profit targets.'],
      target_zero: ['Цель {no}: отход и доля — больше нуля.', 'Target {no}: the distance and the share must be above zero.'],
      target_order: [
        'Цель {no} стоит не дальше предыдущей — расставьте их по возрастанию.',
        'Target {no} is no further than the one before it, put them in ascending order.',
      ],
      targets_over: ['Доли целей дают {total}% — больше позиции закрыть нельзя.', 'The target shares add up to {total}%, and more than the position cannot be closed.'],
    },
    sweep: {
      bad: {
        period_min: ['Период — не меньше 2.', 'The period is at least 2.'],
        band: ['Буфер не может быть отрицательным.', 'The buffer cannot be negative.'],
      },
    },
    res: { sides: { long_only: ['лонг', 'long'], short_only: ['шорт', 'short'] } },
  },
}

// Lab texts the report shows; the lab namespace belongs to the coin screens' table.
export const REPORT_LAB_MESSAGES: PairTree = {
  lab: {
    investigate: ['Исследовать', 'Explore'],
    trade: ['Торговать', 'Trade'],
  },
}
