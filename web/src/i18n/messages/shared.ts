import type { PairTree } from './build'

export const SHARED_MESSAGES: PairTree = {
  app: {
    loading: ['Загрузка…', 'Loading…'],
    recovered: [
      'Окно перезапустилось после сбоя отображения. Сервер, вход и данные на месте.',
      'The window restarted after a display failure. The server, the sign-in and the data are kept.',
    ],
  },
  common: {
    cancel: ['Отменить', 'Cancel'],
    cancel_short: ['Отмена', 'Cancel'],
    close: ['Закрыть', 'Close'],
    back: ['Назад', 'Back'],
    refresh: ['Обновить', 'Refresh'],
    settings_server: ['Настройки → Сервер', 'Settings → Server'],
    esc_again: [
      'Изменения не сохранены — нажмите Esc ещё раз, чтобы закрыть',
      'Changes are not saved — press Esc again to close',
    ],
    explain: ['Пояснение', 'Explanation'],
  },
  dialogs: {
    confirm: ['Подтвердить', 'Confirm'],
    working: ['Выполняем…', 'Working…'],
  },
  instruments: {
    market: {
      spot: ['Спот', 'Spot'],
    },
  },
  stages: {
    starting: ['запуск', 'starting'],
    loading_history: ['загрузка истории', 'loading history'],
    loading_minutes: ['загрузка минутной истории', 'loading minute history'],
    reading_minutes: ['чтение минутной истории', 'reading minute history'],
    reading_candles: ['чтение свечей', 'reading candles'],
    sweeping: ['перебор {done} из {total}', 'sweeping {done} of {total}'],
    preparing: ['подготовка', 'preparing'],
    calculating: ['расчёт', 'calculating'],
    measuring_cycles: ['измерение циклов', 'measuring cycles'],
    placing_grid: ['расстановка сетки', 'placing the grid'],
    holdout_check: ['проверка на отложенном участке', 'checking on the holdout'],
    cancelled: ['отменена', 'cancelled'],
  },
  entry: {
    name_tf: ['{name} {tf}', '{name} {tf}'],
    name_window: ['{name} за {tf}', '{name} over {tf}'],
    problem_of: ['{filter}: {text}', '{filter}: {text}'],
  },
  // The field labels that refusals of out-of-range values name; the start dialog owns the rest.
  start: {
    field: {
      margin: ['Бюджет', 'Budget'],
      leverage: ['Плечо', 'Leverage'],
      tp: ['Тейк-профит', 'Take profit'],
      trail_arm: ['Активация трейлинга', 'Trailing arming'],
      trail_gap: ['Отступ трейлинга', 'Trailing callback'],
      band: ['Буфер', 'Buffer'],
      stop: ['Стоп', 'Stop'],
    },
  },
  tf: {
    '1': ['1м', '1m'],
    '3': ['3м', '3m'],
    '5': ['5м', '5m'],
    '15': ['15м', '15m'],
    '30': ['30м', '30m'],
    '60': ['1ч', '1h'],
    '120': ['2ч', '2h'],
    '240': ['4ч', '4h'],
    D: ['1д', '1d'],
  },
  venue: {
    bybit: ['Bybit', 'Bybit'],
    hyperliquid: ['HyperLiquid', 'HyperLiquid'],
    demo: ['демо-счёт', 'demo account'],
    mainnet: ['боевой счёт', 'live account'],
    testnet: ['тестовая сеть', 'testnet'],
    long: ['лонг', 'long'],
    short: ['шорт', 'short'],
  },
  units: {
    days: ['{n} день | {n} дня | {n} дней', '{n} day | {n} days'],
    kb: ['{n} КБ', '{n} KB'],
    mb: ['{n} МБ', '{n} MB'],
    gb: ['{n} ГБ', '{n} GB'],
    minutes_short: ['{n} мин', '{n} min'],
    hours_short: ['{n} ч', '{n} h'],
    hours_minutes_short: ['{h} ч {m} мин', '{h} h {m} min'],
    days_short: ['{n} д', '{n} d'],
    days_hours_short: ['{d} д {h} ч', '{d} d {h} h'],
    days_long: ['{n} сут', '{n} d'],
    days_compact: ['{n}д', '{n}d'],
    days_abbr: ['{n} дн', '{n} d'],
  },
}
