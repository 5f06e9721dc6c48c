import type { ISeriesApi, ISeriesPrimitive, ISeriesPrimitiveAxisView, SeriesAttachedParameter, SeriesType, Time } from 'lightweight-charts'
import { themeVar } from '../theme'
import { padToWidth } from './chartMath'

// Draws the last price on the price axis with the time left in the bar just under it; the
// series' own last-value label is switched off so the two never sit on top of each other.
export class CandleCountdown implements ISeriesPrimitive<Time> {
  private series: ISeriesApi<SeriesType> | null = null
  private requestUpdate: (() => void) | null = null
  private text = ''
  private price: number | null = null
  private colour = ''
  private y: number | null = null
  private priceText = ''

  attached(param: SeriesAttachedParameter<Time>): void {
    this.series = param.series
    this.requestUpdate = param.requestUpdate
  }

  detached(): void {
    this.series = null
    this.requestUpdate = null
  }

  set(text: string, price: number | null, rising: boolean): void {
    const colour = themeVar(rising ? 'success' : 'danger')
    if (text === this.text && price === this.price && colour === this.colour) return
    this.text = text
    this.price = price
    this.colour = colour
    this.requestUpdate?.()
  }

  updateAllViews(): void {
    if (!this.series || this.price === null) {
      this.y = null
      this.priceText = ''
      return
    }
    this.priceText = this.series.priceFormatter().format(this.price)
    this.y = this.series.priceToCoordinate(this.price)
  }

  priceAxisViews(): readonly ISeriesPrimitiveAxisView[] {
    const view = (text: () => string, offset: number): ISeriesPrimitiveAxisView => ({
      coordinate: () => -10_000,
      fixedCoordinate: () => (this.y === null ? undefined : this.y + offset),
      text,
      textColor: () => themeVar('on-accent'),
      backColor: () => this.colour,
      visible: () => this.y !== null && text() !== '',
      tickVisible: () => false,
    })
    return [view(() => this.priceText, 0), view(() => (this.text ? padToWidth(this.text, this.priceText.length) : ''), 16)]
  }
}
