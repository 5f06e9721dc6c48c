import './styles/palette.css'
import './styles/global.css'
import { bootstrap } from './bootstrap'

bootstrap('#app')
