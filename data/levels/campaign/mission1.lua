-- The first mission of the campaign "campaign1": the demo valley's hangars.
CAMPAIGN_MISSION = 1
dofile("levels/campaign/campaign.lua")
