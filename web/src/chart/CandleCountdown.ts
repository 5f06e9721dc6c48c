import type { IPriceFormatter, ISeriesApi, ISeriesPrimitive, ISeriesPrimitiveAxisView, SeriesAttachedParameter, SeriesType, Time } from 'lightweight-charts'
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
  private formatter: IPriceFormatter | null = null
  private formattedPrice: number | null = null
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

  // The label's text and place are worked out when the axis asks for its views, which it does
  // as it draws, and not on every data change: a live candle then starts no pass over the price
  // range of its own, and the price is formatted again only when it or its format changes.
  priceAxisViews(): readonly ISeriesPrimitiveAxisView[] {
    const y = this.series && this.price !== null ? this.series.priceToCoordinate(this.price) : null
    const priceText = y === null ? '' : this.formatted()
    // Without the price's label (the chart leaves out one it has no room for) the time goes too.
    const countdown = y === null || !this.text || !priceText ? '' : padToWidth(this.text, priceText.length)
    const view = (text: string, offset: number): ISeriesPrimitiveAxisView => ({
      coordinate: () => -10_000,
      fixedCoordinate: () => (y === null ? undefined : y + offset),
      text: () => text,
      textColor: () => themeVar('on-accent'),
      backColor: () => this.colour,
      visible: () => y !== null && text !== '',
      tickVisible: () => false,
    })
    return [view(priceText, 0), view(countdown, 16)]
  }

  private formatted(): string {
    const formatter = (this.series as ISeriesApi<SeriesType>).priceFormatter()
    if (formatter !== this.formatter || this.price !== this.formattedPrice) {
      this.formatter = formatter
      this.formattedPrice = this.price
      this.priceText = formatter.format(this.price as number)
    }
    return this.priceText
  }
}
