/* Shared by the demo effects: a colour times a tint, its alpha times the opacity. */
vec4 Tinted(vec4 colour, vec4 tint, float opacity)
{
  return vec4(colour.rgb * tint.rgb, colour.a * tint.a * opacity);
}
