import type { PairTree } from './build'

export const SIGNIN_MESSAGES: PairTree = {
  login: {
    lead: [
      'Мини-терминал стратегии Zorvan. Торговля идёт на вашем VPS и продолжается, когда приложение закрыто.',
      'A mini terminal for the Zorvan strategy. Trading runs on your VPS and continues while the app is closed.',
    ],
    sign_in: ['Войти через VOKLA', 'Sign in with VOKLA'],
    connecting: ['Подключение…', 'Connecting…'],
    needs_account: [
      'Для входа нужен аккаунт VOKLA — его можно завести на той же странице.',
      'Signing in needs a VOKLA account; you can create one on the same page.',
    ],
    enter_code: ['Откройте страницу подтверждения и введите код:', 'Open the confirmation page and enter the code:'],
    open_page: ['Открыть страницу входа', 'Open the sign-in page'],
    waiting: [
      'Ждём подтверждения… Убедитесь, что на странице указано имя этого устройства.',
      'Waiting for confirmation… Make sure the page shows the name of this device.',
    ],
    open_failed: [
      'Не удалось открыть браузер: {error}. Откройте ссылку вручную: {url}',
      'Could not open the browser: {error}. Open the link by hand: {url}',
    ],
    unsafe_address: ['адрес не защищён (нужен https)', 'the address is not secure (https is required)'],
    denied: ['Вход отклонён на сайте.', 'Sign-in was declined on the site.'],
    expired: ['Код истёк — начните вход заново.', 'The code has expired, start signing in again.'],
  },
}
