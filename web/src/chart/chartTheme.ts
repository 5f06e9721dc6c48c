// The colours every candle chart takes from the theme in force.
import { themeVar, uiFontFamily } from '../theme'

// The library's labels (axes, price labels, markers) in the interface's font, not its own list.
export function chartThemeOptions() {
  const border = themeVar('border')
  return {
    layout: { textColor: themeVar('text-dim'), fontFamily: uiFontFamily() },
    grid: { vertLines: { color: themeVar('grid') }, horzLines: { color: themeVar('grid') } },
    rightPriceScale: { borderColor: border },
    timeScale: { borderColor: border },
  }
}

export function candleColors() {
  const up = themeVar('success')
  const down = themeVar('danger')
  return { upColor: up, wickUpColor: up, downColor: down, wickDownColor: down }
}
