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
  private place: (y: number) => number = (y) => y
  private format: ((price: number) => string) | null = null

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

  /** Where the label stands for a last price at y (the countdown 16 px under it): kept clear of what lies over the axis. */
  placeBy(place: (y: number) => number): void {
    this.place = place
    this.requestUpdate?.()
  }

  /** The price's text; the series' own formatter without one. */
  formatWith(format: (price: number) => string): void {
    this.format = format
    this.formattedPrice = null
    this.requestUpdate?.()
  }

  // The label's text and place are worked out when the axis asks for its views, which it does
  // as it draws, and not on every data change: a live candle then starts no pass over the price
  // range of its own, and the price is formatted again only when it or its format changes.
  priceAxisViews(): readonly ISeriesPrimitiveAxisView[] {
    const at = this.series && this.price !== null ? this.series.priceToCoordinate(this.price) : null
    const y = at === null ? null : this.place(at)
    const priceText = y === null ? '' : this.formatted()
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
    if (this.format) {
      if (this.price !== this.formattedPrice) {
        this.formattedPrice = this.price
        this.priceText = this.format(this.price as number)
      }
      return this.priceText
    }
    const formatter = (this.series as ISeriesApi<SeriesType>).priceFormatter()
    if (formatter !== this.formatter || this.price !== this.formattedPrice) {
      this.formatter = formatter
      this.formattedPrice = this.price
      this.priceText = formatter.format(this.price as number)
    }
    return this.priceText
  }
}
