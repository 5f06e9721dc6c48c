import type { PairTree } from './build'

// Texts of the connections tab (list, wizard, keys of one connection) and of the reset tab.
export const CONNECTIONS_MESSAGES: PairTree = {
  title: ['Подключения к биржам', 'Exchange connections'],
  new: ['Новое подключение', 'New connection'],
  steps: ['Шаги', 'Steps'],
  step: {
    exchange: ['Биржа', 'Exchange'],
    mode: ['Счёт', 'Account'],
    keys: ['Ключи', 'Keys'],
    name: ['Имя', 'Name'],
  },
  step_title: {
    exchange: ['Выберите биржу', 'Pick the exchange'],
    mode: ['Счёт {exchange}', '{exchange} account'],
    keys: ['Ключи {exchange}', '{exchange} keys'],
    name: ['Имя подключения', 'Connection name'],
  },
  already: ['уже {n}', '{n} already'],
  name: ['Имя', 'Name'],
  name_placeholder: ['Например, Основной', 'For example, Main'],
  name_hint: [
    'Имя видно в шапке и в списке подключений. Сменить его можно в любой момент.',
    'The name shows in the header and in the connections list. You can change it at any time.',
  ],
  preview: ['Так подключение будет выглядеть', 'How the connection will look'],
  next: ['Далее', 'Next'],
  back: ['Назад', 'Back'],
  connect: ['Подключить', 'Connect'],
  done: ['Готово', 'Done'],
  current: ['текущее', 'current'],
  chip_unreadable: ['ключи не читаются', 'keys unreadable'],
  added: ['Подключение «{name}» добавлено', 'Connection “{name}” added'],
  added_hint: [
    'Чтобы торговать на этом счёте, выберите его в списке подключений в шапке — «Активные», «Сделки» и окно запуска переключатся на него.',
    'To trade on this account, pick it in the connections list in the header — Active, Trades and the launch window will switch to it.',
  ],
  switch_to: ['Перейти на «{name}»', 'Switch to “{name}”'],
  rename: ['Переименовать', 'Rename'],
  rename_hint: ['имя в шапке и в списке', 'the name in the header and the list'],
  save_name: ['Сохранить', 'Save'],
  add_hint: ['ещё один счёт на этом сервере', 'another account on this server'],
  remove: ['Снять подключение', 'Remove the connection'],
  remove_title: ['Снять подключение?', 'Remove the connection?'],
  unreadable: [
    'Ключи этого подключения на сервере не читаются. Снимите подключение и добавьте счёт заново.',
    'The keys of this connection cannot be read on the server. Remove the connection and add the account again.',
  ],
  removed: ['Подключение снято.', 'Connection removed.'],
}

export const KEYS_MESSAGES: PairTree = {
  mode: {
    bybit: {
      mainnet: {
        note: [
          'Боевые ключи. Демон будет открывать позиции на реальные средства сразу после запуска монеты.',
          'Live keys. The server will open positions with real funds as soon as a coin starts.',
        ],
      },
      demo: {
        note: [
          'Ключи демо-счёта Bybit. Торговля идёт виртуальными средствами — так стоит проверять новую конфигурацию.',
          'Bybit demo account keys. Trading runs on virtual funds, which is how a new configuration is worth checking.',
        ],
      },
    },
    hyperliquid: {
      mainnet: {
        note: [
          'Боевой контур. Демон будет открывать позиции на реальные средства сразу после запуска монеты.',
          'The live network. The server will open positions with real funds as soon as a coin starts.',
        ],
      },
      testnet: {
        note: [
          'Отдельная сеть HyperLiquid с игрушечными средствами. Кошелёк и API-кошелёк там свои, боевые сюда не подойдут.',
          'A separate HyperLiquid network with play funds. The wallet and the API wallet there are its own, and live ones will not work.',
        ],
      },
    },
  },
  exch_bybit: ['Ключ API и секрет', 'API key and secret'],
  exch_hl: ['Кошелёк и ключ API-кошелька', 'Wallet and API wallet key'],
  account_address: ['Адрес аккаунта', 'Account address'],
  private_key: ['Приватный ключ API-кошелька', 'API wallet private key'],
  chip_connected: ['подключено', 'connected'],
  chip_rejected: ['ключ отклонён', 'key refused'],
  bybit_hint: ['Ключу нужно право торговать: Unified Trading → Trade.', 'The key needs the right to trade: Unified Trading → Trade.'],
  bybit_spot_hint: ['Для торговли на споте отметьте в том же разделе пункт Spot.', 'To trade spot, tick Spot in the same section.'],
  bybit_ip_hint: [
    'Привяжите ключ к IP сервера{ip}: ключ без привязки к IP Bybit отключает через три месяца.',
    'Bind the key to the server’s IP{ip}: Bybit switches off keys without an IP binding after three months.',
  ],
  address_hint: [
    'Это адрес вашего кошелька на бирже — в её интерфейсе он вверху справа, рядом с именем аккаунта. Не адрес API-кошелька из таблицы: тот принадлежит ключу ниже.',
    'This is the address of your wallet on the exchange; in its interface it sits at the top right, next to the account name. It is not the API wallet address from the table, that one belongs to the key below.',
  ],
  hl_key_format: [
    'Приватный ключ агента — 0x и 64 шестнадцатеричных знака. Похоже, вставлен адрес кошелька или лишний текст.',
    'The agent private key is 0x followed by 64 hex characters. It looks like a wallet address or extra text was pasted.',
  ],
  switch_warning: [
    'После подключения сервер перезапустится. Связь с терминалом пропадёт на несколько секунд.',
    'The server will restart after you connect. The terminal will lose the link for a few seconds.',
  ],
  restarting: ['Сервер перезапускается…', 'The server is restarting…'],
  connecting: ['Подключаем…', 'Connecting…'],
  lead: [
    'Ключи уходят прямо на ваш VPS по закреплённому соединению и хранятся там зашифрованными. Приложение их не сохраняет, и на серверы VOKLA они не попадают.',
    'The keys go straight to your VPS over a pinned connection and are stored there encrypted. The app does not keep them, and they never reach VOKLA servers.',
  ],
  exchange: ['Биржа', 'Exchange'],
  address: ['адрес', 'address'],
  key: ['ключ', 'key'],
  account: ['Счёт', 'Account'],
  section_keys: ['Ключи', 'Keys'],
  actions: ['Действия', 'Actions'],
  replace: ['Заменить ключ API-кошелька', 'Replace the API wallet key'],
  replace_bybit: ['Заменить ключ', 'Replace the key'],
  replace_confirm: ['Заменить', 'Replace'],
  replacing: ['Заменяем…', 'Replacing…'],
  new_private_key: ['Новый приватный ключ', 'New private key'],
  checking: ['Проверяем…', 'Checking…'],
  disconnect: ['Отключить биржу', 'Disconnect the exchange'],
  disconnect_title: ['Отключить биржу?', 'Disconnect the exchange?'],
  disconnect_confirm: ['Отключить', 'Disconnect'],
  connect: ['Подключить биржу', 'Connect the exchange'],
  life_agent: ['Срок ключа API-кошелька', 'API wallet key term'],
  life_bybit: ['Срок ключа', 'Key term'],
  life_until: ['до {date}', 'until {date}'],
  life_left: ['осталось', 'left'],
  life_today: ['сегодня', 'today'],
  life_unlimited: ['Бессрочный', 'No expiry'],
  tile_replace: ['монеты продолжат работу', 'the coins keep running'],
  tile_disconnect: ['ключи удаляются с сервера', 'the keys are deleted from the server'],
  none_title: ['Биржа не подключена', 'No exchange connected'],
  none_sub: ['Выберите биржу и введите ключи — они уйдут прямо на сервер.', 'Pick an exchange and enter the keys — they go straight to your server.'],
  agent_soon: [
    'Ключ API-кошелька действует до {date}, осталось {left}. Создайте на HyperLiquid новый API-кошелёк и замените ключ. Монеты и позиции при замене сохраняются.',
    'The API wallet key is valid until {date}, {left} left. Create a new API wallet on HyperLiquid and replace the key. Coins and positions stay in place.',
  ],
  bybit_soon: [
    'Ключ действует до {date}, осталось {left}. Создайте на Bybit новый ключ и замените его здесь. Монеты и позиции при замене сохраняются.',
    'The key is valid until {date}, {left} left. Create a new key on Bybit and replace it here. Coins and positions stay in place.',
  ],
  soon_strip: ['Ключ истекает через {left} — замените его заранее.', 'The key expires in {left} — replace it in advance.'],
  agent_rejected: [
    'HyperLiquid не принимает ключ API-кошелька: срок действия истёк или ключ удалён. Сервер не может выставлять заявки. Замените ключ.',
    'HyperLiquid no longer accepts the API wallet key: it has expired or was deleted. The server cannot place orders. Replace the key.',
  ],
  bybit_rejected: [
    'Bybit не принимает ключ: срок действия истёк или ключ удалён. Сервер не может выставлять заявки. Замените ключ.',
    'Bybit no longer accepts the key: it has expired or was deleted. The server cannot place orders. Replace the key.',
  ],
  bybit_rejected_ip: [
    'Bybit не принимает ключ с этого сервера: IP сервера{ip} нет в списке IP ключа. Добавьте его в настройках ключа на Bybit — менять ключ не нужно.',
    'Bybit does not accept the key from this server: the server’s IP{ip} is not on the key’s IP list. Add it in the key settings on Bybit — the key itself does not need replacing.',
  ],
  bybit_no_ip: [
    'Ключ не привязан к IP, поэтому Bybit отключает его через три месяца после создания. У ключа с привязкой к IP сервера{ip} срока нет — укажите IP при следующей замене.',
    'The key is not bound to an IP address, so Bybit switches it off three months after it was created. A key bound to the server’s IP{ip} has no term — set the IP when you replace the key.',
  ],
  bybit_ip_bound: ['Ключ привязан к IP — Bybit не ограничивает его срок.', 'The key is bound to an IP address, so Bybit does not limit its term.'],
  replace_hint: [
    'Создайте на HyperLiquid новый API-кошелёк с новым именем и сроком 180 дней. Адрес аккаунта остаётся прежним.',
    'Create a new API wallet on HyperLiquid with a new name and a 180-day term. The account address stays the same.',
  ],
  replace_hint_bybit: [
    'Создайте на Bybit новый ключ в том же аккаунте (или субаккаунте), где торгуют монеты: право Unified Trading → Trade и привязка к IP сервера{ip}. Прежний ключ после замены удалите на бирже.',
    'Create a new key on Bybit in the same account (or subaccount) where the coins trade: the Unified Trading → Trade right and a binding to the server’s IP{ip}. Delete the old key on the exchange after the replacement.',
  ],
  replace_restart: [
    'Сервер перезапустится на несколько секунд. Монеты и открытые позиции сохранятся, идущий подбор параметров прервётся.',
    'The server will restart for a few seconds. Coins and open positions stay in place; a running parameter search is interrupted.',
  ],
  replaced: ['Ключ заменён.', 'The key is replaced.'],
  replaced_restarted: ['Ключ заменён, сервер перезапущен. Монеты продолжают работу с новым ключом.', 'The key is replaced and the server restarted. The coins keep running with the new key.'],
  saved: ['Биржа подключена.', 'The exchange is connected.'],
  saved_restarted: [
    'Ключи приняты, сервер перезапущен на новой бирже. График, поиск монет и список активов теперь её.',
    'The keys are accepted and the server restarted on the new exchange. The chart, coin search and asset list now come from it.',
  ],
  unreadable: [
    'Ключи на сервере не читаются. Так бывает после восстановления сервера из копии или переноса на другую машину. Введите ключи того же счёта заново — монеты поднимутся сами.',
    'The keys on the server can’t be read. This happens after the server is restored from a backup or moved to another machine. Enter the keys of the same account again — the coins will start on their own.',
  ],
  positions_check_failed: ['Не удалось проверить открытые позиции: {reason}', 'Could not check for open positions: {reason}'],
  open_positions: ['Открытых позиций: {count}{list}', 'Open positions: {count}{list}'],
  close_first: ['Рекомендуем сначала закрыть все позиции и уже после этого отключить биржу.', 'We suggest closing all positions first and disconnecting the exchange after that.'],
  positions_stay: [
    'При отключении биржи позиции останутся на бирже вместе с тейком и стопом, но терминал перестанет их вести — закрыть их нужно будет вручную.',
    'When the exchange is disconnected the positions stay on it along with their take and stop, but the terminal stops running them, so you will have to close them by hand.',
  ],
  running_stopped: [
    'Запущенные монеты ({count}) будут остановлены. Запустить их снова можно из архива после подключения биржи.',
    'The running coins ({count}) will be stopped. You can start them again from the archive once the exchange is connected.',
  ],
  no_trading: ['Торговля через терминал будет недоступна, пока биржа не подключена.', 'Trading through the terminal is unavailable until an exchange is connected.'],
  disconnected: ['Биржа отключена.', 'The exchange is disconnected.'],
  stopped_coins: ['Остановлено монет: {count}.', 'Coins stopped: {count}.'],
  left_positions: ['Позиций осталось на бирже: {count} — закройте их вручную.', 'Positions left on the exchange: {count}, close them by hand.'],
}

export const RESET_MESSAGES: PairTree = {
  holding: [
    'Открыта позиция: {symbols}. Закройте её в табе «Активные», и сброс станет доступен.',
    'A position is open: {symbols}. Close it on the “Active” tab and the reset becomes available.',
  ],
  blocked: ['Сначала закройте позиции: {symbols}', 'Close the positions first: {symbols}'],
  do: ['Сбросить', 'Reset'],
  confirm_q: ['Точно сбросить «{title}»?', 'Reset “{title}” for sure?'],
  confirm: ['Точно', 'For sure'],
  tag_safe: ['можно при открытой позиции', 'allowed with an open position'],
  tag_irreversible: ['необратимо', 'irreversible'],
  danger_zone: ['Опасная зона', 'Danger zone'],
  action: {
    logs: {
      title: ['Журнал событий', 'Event log'],
      detail: [
        'Очищает список событий демона на вкладке «Журнал». Полный журнал в файлах на VPS остаётся. Открытая позиция не мешает.',
        'Clears the list of server events on the “Log” tab. The full log in files on the VPS stays. An open position does not block this.',
      ],
    },
    trades: {
      title: ['История торгов и PnL', 'Trade history and PnL'],
      detail: [
        'Стирает журнал сделок на VPS. Позиции и ордера на бирже не трогает — это только записи.',
        'Erases the trade journal on the VPS. It does not touch positions or orders on the exchange, these are only records.',
      ],
    },
    bybit: {
      title: ['Настройки биржи', 'Exchange settings'],
      detail: [
        'Удаляет ключи биржи с VPS и останавливает запущенные монеты. Демон останется без доступа к бирже, пока вы не подключите её снова.',
        'Deletes the exchange keys from the VPS and stops the running coins. The server stays without access to the exchange until you connect it again.',
      ],
    },
    vps: {
      title: ['Отключить сервер', 'Disconnect the server'],
      detail: [
        'Останавливает и удаляет демона на VPS вместе с журналом, ключами биржи и ключом обслуживания, после чего терминал забывает сервер и предложит мастер установки заново.',
        'Stops and removes the server program on the VPS together with the log, the exchange keys and the maintenance key, after which the terminal forgets the server and offers the setup wizard again.',
      ],
    },
  },
  done_logs: ['Журнал событий очищен.', 'The event log is cleared.'],
  done_trades: ['Журнал сделок очищен.', 'The trade journal is cleared.'],
  done_keys: [
    'Ключи биржи удалены с сервера. Введите новые на вкладке «Подключения».',
    'The exchange keys are deleted from the server. Enter new ones on the “Connections” tab.',
  ],
  unreachable: [
    'До сервера не достучались — он выключен, сменил адрес или закрыт фаерволом. Можно отвязать его только со стороны терминала, но тогда демон там останется работать со своими ключами: остановите его вручную, когда сервер снова будет доступен.',
    'The server did not answer: it is off, it changed address, or a firewall blocks it. You can unbind it from the terminal side only, but then the server keeps running there with its own keys: stop it by hand once the server is reachable again.',
  ],
  forget_anyway: ['Отвязать, не трогая сервер', 'Unbind without touching the server'],
}
