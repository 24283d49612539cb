/* The FreeType modules the browser build links: TrueType fonts, drawn
 * anti-aliased. The other drivers and renderers would only add weight to
 * the page (the game loads two TrueType fonts and nothing else). */

FT_USE_MODULE(FT_Driver_ClassRec, tt_driver_class)
FT_USE_MODULE(FT_Module_Class, sfnt_module_class)
FT_USE_MODULE(FT_Renderer_Class, ft_smooth_renderer_class)

/* EOF */
