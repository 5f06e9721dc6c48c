import type { PairTree } from './build'

export const SETTINGS_MESSAGES: PairTree = {
  settings: {
    title: ['Настройки', 'Settings'],
    update_available: ['Доступно обновление', 'An update is available'],
    version_unknown: ['неизвестна', 'unknown'],
    not_ready: ['Этот раздел появится в следующей сборке.', 'This section comes with the next build.'],
    tab: {
      server: ['Сервер', 'Server'],
      keys: ['Подключения', 'Connections'],
      notify: ['Уведомления', 'Notifications'],
      cache: ['Данные', 'Data'],
      logs: ['Журнал', 'Log'],
      reset: ['Сброс', 'Reset'],
      app: ['Приложение', 'App'],
    },
    server: {
      versions_match: ['совпадают', 'match'],
      part_system: ['Система и прочее', 'System and other'],
      part_history: ['История для подбора', 'Sweep history'],
    },
    app: {
      versions_terminal: ['Терминал {version}', 'Terminal {version}'],
      versions_daemon: ['демон {version}', 'server {version}'],
      daemon_behind: [
        'Версии терминала и демона разошлись. Обновите демона на вкладке «Сервер» — иначе часть возможностей терминала сервер ещё не умеет.',
        'The terminal and the server versions have diverged. Update the server on the “Server” tab, otherwise it cannot yet do part of what the terminal offers.',
      ],
      terminal_behind: [
        'На сервере стоит демон новее этой версии терминала. Скачайте свежую версию терминала — ссылка ниже.',
        'The server runs a build newer than this terminal. Download a fresh terminal from the link below.',
      ],
      update_title: ['Обновление терминала', 'Terminal update'],
      update_ready: ['Доступна версия {version}. У вас {current}.', 'Version {version} is available. You have {current}.'],
      download: ['Скачать', 'Download'],
      theme: ['Оформление', 'Appearance'],
      theme_dark: ['Тёмная', 'Dark'],
      theme_light: ['Светлая', 'Light'],
      theme_system: ['Как в системе', 'Match system'],
      theme_hint: [
        '«Как в системе» — тема следует за светлым и тёмным режимом компьютера или телефона.',
        '“Match system” follows the light or dark mode of your computer or phone.',
      ],
      language: ['Язык', 'Language'],
      store_hint: ['Приложение обновляется через App Store вместе с остальными.', 'The app updates through the App Store along with the rest.'],
      downloads_hint: [
        'Новые сборки лежат в кабинете на {host} — скачайте оттуда и замените приложение. Автообновления в терминале нет намеренно: демон едет внутри сборки, поэтому обновление приложения и обновление сервера остаются одним осознанным действием.',
        'New builds live in your account on {host}: download from there and replace the app. The terminal has no auto-update on purpose, because the server ships inside the build, so updating the app and updating the server stay one deliberate step.',
      ],
      open_downloads: ['Открыть страницу загрузок', 'Open the downloads page'],
      browser_failed: ['Не удалось открыть браузер. Адрес: {url}', 'Could not open the browser. Address: {url}'],
    },
    cache: {
      disk_title: ['Данные демона на диске сервера', 'Server data on the disk'],
      disk_of: ['из {total}', 'of {total}'],
      chart_title: ['Свечи графика', 'Chart candles'],
      rows: ['Свечей в кеше', 'Candles cached'],
      hint: [
        'Свечи лежат в базе демона на вашем VPS. Чистить безопасно в любой момент, даже с открытыми позициями: торговля идёт с потока, а график подтянет историю заново.',
        'Candles live in the server database on your VPS. Clearing them is safe at any moment, even with positions open: trading runs off the stream, and the chart pulls the history again.',
      ],
      clear_all: ['Очистить кеш свечей', 'Clear the candle cache'],
      clear_confirm: ['Точно очистить', 'Clear for sure'],
      clearing: ['Очищаем…', 'Clearing…'],
      backtest_title: ['История для подбора', 'History for sweeps'],
      backtest_hint: [
        'Годы минутных свечей для подбора и «Исследовать». Очистить можно, когда подбор не идёт: следующий подбор скачает историю заново.',
        'Years of one-minute candles for sweeps and Investigate. Clear it when no sweep is running: the next sweep downloads the history again.',
      ],
      backtest_clear: ['Очистить историю для подбора', 'Clear sweep history'],
      by_coin: ['Свечи по монетам', 'Candles by coin'],
      clear_symbol: ['Очистить кеш {symbol}', 'Clear the {symbol} cache'],
      empty: ['Кеш пуст.', 'The cache is empty.'],
    },
    logs: {
      hint: [
        'Последние события демона, новые сверху. Здесь видно, что именно ответила биржа: отказ в постановке ордера, обрыв потока, пропущенный вход. Полный журнал остаётся на VPS в файлах.',
        'The latest server events, newest first. This is where you see what the exchange actually answered: a rejected order, a dropped stream, a missed entry. The full log stays on the VPS in files.',
      ],
      level: {
        all: ['Всё', 'All'],
        WARN: ['Предупреждения', 'Warnings'],
        ERROR: ['Ошибки', 'Errors'],
      },
      search: ['Найти: монета, код…', 'Find: coin, code…'],
      copy: ['Скопировать', 'Copy'],
      copied: ['Скопировано', 'Copied'],
      empty: ['Журнал пуст.', 'The log is empty.'],
      empty_level: ['Событий этого уровня нет — это хорошая новость.', 'No events at this level, which is good news.'],
      no_match: ['Ничего не найдено.', 'Nothing found.'],
    },
  },
}
