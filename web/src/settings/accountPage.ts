// The account's web page where new builds are downloaded.
export const ACCOUNT_HOST = 'cabinet.vokla.com'
export const ACCOUNT_PAGE_URL = `https://${ACCOUNT_HOST}/dashboard`
