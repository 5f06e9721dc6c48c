import type { PairTree } from './build'

export const TERMINAL_MESSAGES: PairTree = {
  terminal: {
    update_chip: ['обновление {version}', 'update {version}'],
    update_hint: ['Доступна версия {version} — нажмите, чтобы скачать', 'Version {version} is available, press to download'],
    balance_failed: ['Биржа не отдала баланс: {reason}', 'The exchange did not return the balance: {reason}'],
    assets: ['Активы', 'Assets'],
    daemon_silent: ['демон не отвечает', 'the server is not answering'],
    checking: ['проверяем…', 'checking…'],
    protocol_terminal_behind: [
      'Терминал отстал от сервера — обновите приложение: Настройки → Приложение.',
      'The terminal is behind the server, update the app: Settings → App.',
    ],
    protocol_daemon_behind: [
      'Демон отстал от терминала — нажмите «Обновить демона» в Настройки → Сервер.',
      'The server is behind the terminal, press “Update the server” in Settings → Server.',
    ],
    account: {
      title: ['Подключение к бирже', 'Exchange connection'],
      titles: ['Подключения к биржам', 'Exchange connections'],
      demo: ['демо', 'demo'],
      no_coins: ['монет нет', 'no coins'],
      no_keys: ['ключи не заданы', 'no keys set'],
      failed: ['баланс не получен', 'balance not received'],
      add: ['Добавить подключение', 'Add a connection'],
      settings: ['Настройки подключений', 'Connection settings'],
      total: ['≈ {sum} $', '≈ ${sum}'],
      demo_excluded: ['демо-счёт в итог не входит', 'demo accounts are not included'],
      alarm_tip: ['Требует внимания: {names}', 'Needs attention: {names}'],
      count: ['{n} из {max}', '{n} of {max}'],
      coins: ['{n} монета в работе | {n} монеты в работе | {n} монет в работе', '{n} coin running | {n} coins running'],
      keys_unreadable: ['ключи не читаются', 'keys cannot be read'],
      key_rejected: ['ключ не принят биржей', 'key rejected by the exchange'],
      attention: [
        '{n} монета требует внимания | {n} монеты требуют внимания | {n} монет требуют внимания',
        '{n} coin needs attention | {n} coins need attention',
      ],
      limit: ['Сервер ведёт не больше {max} подключения | Сервер ведёт не больше {max} подключений | Сервер ведёт не больше {max} подключений', 'The server runs at most {max} connection | The server runs at most {max} connections'],
      update_server: ['Обновите сервер, чтобы добавить подключение', 'Update the server to add a connection'],
    },
    status: {
      running: ['работает', 'running'],
      daemon_behind: ['демон устарел', 'server outdated'],
      terminal_behind: ['терминал устарел', 'app outdated'],
      no_stream: ['нет потока', 'no stream'],
      daemon_title: ['Демон {version}', 'Daemon {version}'],
      daemon_title_unknown: ['Демон', 'Daemon'],
      daemon_ok: ['на связи, поток цен идёт', 'connected, prices are streaming'],
      daemon_no_stream: ['на связи, но поток цен прерван', 'connected, but the price stream is down'],
      daemon_silent: ['сервер не ответил на последнюю проверку', 'the server did not answer the last check'],
      daemon_behind_note: ['отстал от терминала {app}', 'older than the terminal {app}'],
      terminal_behind_note: ['новее терминала {app}', 'newer than the terminal {app}'],
      update_daemon: ['Обновить', 'Update'],
      update_terminal: ['Обновить', 'Update'],
      check: ['Проверить связь', 'Check the link'],
    },
    split: {
      label: ['Высота графика', 'Chart height'],
      hint: [
        'Потяните, чтобы изменить высоту графика.\nДвойной щелчок — вернуть как было.',
        'Drag to change the chart height.\nDouble-click to restore the default.',
      ],
    },
    banner: {
      keys_unreadable: [
        'Ключи биржи на сервере не читаются — введите их заново: Настройки → API ключи. Монеты поднимутся сами.',
        'The exchange keys on the server can’t be read — enter them again: Settings → Connections. The coins will start on their own.',
      ],
      not_resumed: [
        'Не поднялись после перезапуска сервера: {symbols}. Их позиции сейчас никто не ведёт — откройте «Активные».',
        'Did not resume after the server restarted: {symbols}. Nobody is managing their positions right now — open Active.',
      ],
      agent_rejected: [
        'HyperLiquid не принимает ключ API-кошелька: срок действия истёк или ключ удалён. Сервер не может выставлять заявки. Замените ключ в «Настройки → Подключения».',
        'HyperLiquid no longer accepts the API wallet key: it has expired or was deleted. The server cannot place orders. Replace the key in Settings → Connections.',
      ],
      bybit_key_rejected: [
        'Bybit не принимает ключ API: срок действия истёк или ключ удалён. Сервер не может выставлять заявки. Замените ключ в «Настройки → Подключения».',
        'Bybit no longer accepts the API key: it has expired or was deleted. The server cannot place orders. Replace the key in Settings → Connections.',
      ],
      bybit_key_rejected_ip: [
        'Bybit не принимает ключ API с этого сервера: IP сервера нет в списке IP ключа. Добавьте его в настройках ключа на Bybit.',
        'Bybit does not accept the API key from this server: the server’s IP is not on the key’s IP list. Add it in the key settings on Bybit.',
      ],
      other_connection: [
        'Подключение «{name}»: {what}. Выберите его в списке подключений в шапке.',
        'Connection “{name}”: {what}. Pick it in the connections list in the header.',
      ],
      other_connections: [
        '{n} подключение требует внимания — откройте список подключений в шапке. | {n} подключения требуют внимания — откройте список подключений в шапке. | {n} подключений требуют внимания — откройте список подключений в шапке.',
        '{n} connection needs attention — open the connections list in the header. | {n} connections need attention — open the connections list in the header.',
      ],
      margin_isolated: [
        'Счёт Bybit в изолированной марже: у монет с плечом больше 1× позицию держит только её собственная маржа, и ликвидация ближе расчётной.',
        "The Bybit account is in isolated margin: for coins with leverage above 1×, only the position's own margin holds it, so liquidation is closer than estimated.",
      ],
      margin_switch: ['Перевести счёт на кросс', 'Switch the account to cross'],
      margin_confirm: [
        'Режим сменится у всего счёта, в том числе у позиций, открытых вручную.',
        'The mode will change for the whole account, including positions opened manually.',
      ],
      margin_switch_confirm: ['Да, перевести', 'Yes, switch'],
      no_keys: [
        'Демону не переданы ключи биржи — торговать он пока не может. Откройте «Подключения» в настройках.',
        'The server has not been given exchange keys, so it cannot trade yet. Open “Connections” in settings.',
      ],
      disk_low: [
        'На сервере осталось {free} свободного места. Когда место кончится, сервер не сможет записывать сделки. Очистите историю для подбора: Настройки → Данные, или добавьте диск у хостинга.',
        'Only {free} of free space is left on the server. When it runs out, the server can no longer record trades. Clear the sweep history in Settings → Data, or add disk space with your hosting provider.',
      ],
      disconnected: [
        'Нет связи с сервером ({reason}). Демон продолжает торговать; данные на экране могут устареть.',
        'No link to the server ({reason}). The server keeps trading; what is on screen may be out of date.',
      ],
      exchange_down: [
        'Сервер потерял поток цен биржи и переподключается. Ордера на бирже на месте; новые сигналы появятся, когда поток вернётся. Цены на экране пока не обновляются.',
        'The server lost the exchange price stream and is reconnecting. Orders on the exchange stay in place; new signals resume when the stream is back. Prices on the screen are not updating for now.',
      ],
      agent_expiring: [
        'Ключ API-кошелька HyperLiquid действует до {date}. Замените его в «Настройки → Подключения» — монеты и позиции при замене сохраняются.',
        'The HyperLiquid API wallet key is valid until {date}. Replace it in Settings → Connections; coins and positions stay in place.',
      ],
      bybit_key_expiring: [
        'Ключ API Bybit действует до {date}. Замените его в «Настройки → Подключения» — монеты и позиции при замене сохраняются.',
        'The Bybit API key is valid until {date}. Replace it in Settings → Connections; coins and positions stay in place.',
      ],
    },
    chart: {
      placeholder: ['График', 'Chart'],
    },
  },
  assets: {
    search: ['Поиск актива', 'Search for an asset'],
    already: ['в списке', 'on the list'],
    not_listed: ['Биржа не торгует такой инструмент', 'The exchange does not trade that instrument'],
    searching: ['Ищем…', 'Searching…'],
    remove: ['Убрать из списка наблюдения', 'Remove from the watch list'],
    nothing_found: ['Ничего не найдено', 'Nothing found'],
    empty: [
      'Список пуст. Начните вводить тикер — например «BTC» — и выберите инструмент из подсказок.',
      'The list is empty. Start typing a ticker, “BTC” for example, and pick an instrument from the hints.',
    ],
  },
}

// Additions to the shared namespaces: instrument kinds and the listing note.
export const TERMINAL_SHARED_MESSAGES: PairTree = {
  instruments: {
    listing_note: [
      'Контракт торгуется с {date} — подбор посчитает {days} из {total}.',
      'The contract has traded since {date}, so the sweep will cover {days} of {total}.',
    ],
    kind: {
      stock: ['Акция', 'Stock'],
      commodity: ['Сырьё', 'Commodity'],
      index: ['Индекс', 'Index'],
    },
  },
}

// The account mode labels, which the header shows too.
export const TERMINAL_SETTINGS_MESSAGES: PairTree = {
  settings: {
    keys: {
      mode: {
        bybit: {
          mainnet: { label: ['Реальный счёт', 'Live account'] },
          demo: { label: ['Демо-счёт', 'Demo account'] },
        },
        hyperliquid: {
          mainnet: { label: ['Реальный счёт', 'Live account'] },
          testnet: { label: ['Тестовая сеть', 'Testnet'] },
        },
      },
    },
  },
}
