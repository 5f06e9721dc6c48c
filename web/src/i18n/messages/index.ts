import { buildCatalogue } from './build'
import { SHARED_MESSAGES } from './shared'

export const { ru, en } = buildCatalogue(SHARED_MESSAGES)
