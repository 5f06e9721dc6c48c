import type { PairTree } from './build'

export const SETUP_MESSAGES: PairTree = {
  install: {
    step: {
      connecting: ['Подключение к серверу', 'Connecting to the server'],
      preflight: ['Проверка сервера', 'Checking the server'],
      maintenance_key: ['Установка ключа обслуживания', 'Installing the maintenance key'],
      provision: ['Создание пользователя и каталогов', 'Creating the user and directories'],
      deliver_binary: ['Загрузка и проверка программы', 'Uploading and verifying the program'],
      identity: ['Генерация сертификата и токена', 'Generating the certificate and token'],
      systemd: ['Настройка автозапуска', 'Setting up autostart'],
      firewall: ['Открытие порта', 'Opening the port'],
      healthcheck: ['Проверка работы', 'Checking that it runs'],
      done: ['Готово', 'Done'],
    },
  },
  setup: {
    title: ['Подключение сервера', 'Connect a server'],
    aim_camera: ['Наведите камеру на код с экрана компьютера', 'Point the camera at the code on your computer screen'],
    mobile_lead: [
      'Сервер устанавливается с компьютера. Откройте там {server}, нажмите «Показать код» и перенесите его сюда — между устройствами Apple это делает общий буфер обмена.',
      'The server is installed from a computer. Open {server} there, press “Show the code” and bring it here; between Apple devices the shared clipboard does that for you.',
    ],
    scan_code: ['Снять код камерой', 'Scan the code'],
    or_by_hand: ['или введите вручную', 'or enter it by hand'],
    pairing_code: ['Код подключения', 'Pairing code'],
    mobile_hint: [
      'Обновлять демона и переустанавливать сервер по-прежнему можно только с компьютера.',
      'Updating the server and reinstalling it still work from a computer only.',
    ],
    pairing: ['Подключаем…', 'Connecting…'],
    pair: ['Подключить', 'Connect'],
    tab_install: ['Установить сервер', 'Install a server'],
    tab_join: ['Подключиться по коду', 'Join with a code'],
    reinstall_lead: [
      'Сервер {host} работает и торгует — повторная установка ему не повредит. Введите доступы root ещё раз: мастер выпустит новый ключ обслуживания и заодно обновит демона. Токен подключения не меняется, планшет и телефон не отключатся.',
      'The server {host} is up and trading, and installing again will not harm it. Enter the root credentials once more: the wizard issues a new maintenance key and updates the server along the way. The pairing token does not change, so your tablet and phone stay connected.',
    ],
    install_lead: [
      'Купите VPS (Ubuntu 22.04+ или Debian 12, x86_64) и введите доступы. Всё остальное — программа, автозапуск, сертификат — настроится само.',
      'Buy a VPS (Ubuntu 22.04+ or Debian 12, x86_64) and enter the credentials. Everything else, the program, autostart and the certificate, sets itself up.',
    ],
    no_server: ['Нет сервера?', 'No server yet?'],
    get_vps: ['Арендовать у Hetzner', 'Rent one at Hetzner'],
    lost_access_lead: [
      'Доступ к серверу {host} потерян, но сам он работает и торгует. Возьмите код на устройстве, где терминал ещё открывается: {server} → «Показать код».',
      'Access to the server {host} is lost, but it is up and trading. Take a code on a device where the terminal still opens: {server} → “Show the code”.',
    ],
    join_lead: [
      'Сервер уже поднят с другого устройства. Откройте там {server}, нажмите «Показать код» и перенесите его сюда — под QR есть та же строка для копирования.',
      'The server is already up from another device. Open {server} there, press “Show the code” and bring it here; the same line sits under the QR code, ready to copy.',
    ],
    join_hint: [
      'Ничего не переустанавливается и не выпускается заново: этот компьютер просто начинает пользоваться тем же доступом. Остальные устройства продолжают работать.',
      'Nothing is reinstalled and nothing is reissued: this computer simply starts using the same access. The other devices keep working.',
    ],
    host: ['IP-адрес сервера', 'Server IP address'],
    ssh_port: ['Порт SSH', 'SSH port'],
    user: ['Пользователь', 'User'],
    root_password: ['Пароль root', 'Root password'],
    password_hint: [
      'Пароль используется один раз: программа установит собственный ключ обслуживания и больше пароль не спрашивает и нигде не хранит.',
      'The password is used once: the program installs its own maintenance key, and after that it neither asks for the password nor stores it anywhere.',
    ],
    install_submit: ['Установить и подключить', 'Install and connect'],
    key_changed: [
      'Ключ этого сервера изменился с прошлого раза. Так выглядит и переустановка сервера, и перехват соединения.',
      'This server’s key has changed since last time. That is what a reinstalled server looks like, and it is also what an intercepted connection looks like.',
    ],
    key_changed_hint: [
      'Если сервер переустанавливали — отвяжите его в настройках и подключите заново. Если нет — не продолжайте.',
      'If the server was reinstalled, unbind it in settings and connect it again. If it was not, do not continue.',
    ],
    token_lost: [
      'На этом сервере уже установлен демон — подключитесь к нему, перевыпустив токен. Планшет и телефон после этого нужно будет подключить заново.',
      'A server is already installed here, so connect to it by reissuing the token. Your tablet and phone will need to be connected again afterwards.',
    ],
    new_token: ['Выпустить новый токен', 'Issue a new token'],
    back_to_terminal: ['Вернуться в терминал', 'Back to the terminal'],
    logout: ['Выйти из аккаунта', 'Sign out'],
    browser_failed: ['Не удалось открыть браузер: {error}. Адрес: {url}', 'Could not open the browser: {error}. Address: {url}'],
    camera_denied: [
      'Нет доступа к камере. Разрешите его в Настройках iPad → VOKLA Zorvan.',
      'No access to the camera. Allow it in iPad Settings → VOKLA Zorvan.',
    ],
  },
}
